/*
 * Runs a command through invoke_handler and hands its answer back to the test as a value. The
 * invocation carries a RecordingResponder, which settles an AnswerSlot shared with the waiting
 * test. After the first answer, invoke also waits for the slot's other owners to go, so that the
 * count it reports includes late answers.
 */
#include "test_invocation.hpp"

#include <thread>

#include "main/dispatcher.hpp"

namespace velmora::testing {

class RecordingResponder : public host::Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
  void resolve(std::string json) override { slot_->settle(true, std::move(json)); }
  void reject(std::string json) override { slot_->settle(false, std::move(json)); }

 private:
  std::shared_ptr<AnswerSlot> slot_;
};

std::unique_ptr<host::Responder> recording_responder(std::shared_ptr<AnswerSlot> slot) {
  return std::make_unique<RecordingResponder>(std::move(slot));
}

void AnswerSlot::settle(bool resolved, std::string json) {
  std::lock_guard lock(mutex_);
  // The first answer is kept; later ones only raise the count.
  if (answer_.settle_count++ == 0) {
    answer_.resolved = resolved;
    answer_.json = std::move(json);
  }
  changed_.notify_all();
}

std::optional<Answer> AnswerSlot::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers an answer that came before the wait began, and spurious wake-ups.
  if (!changed_.wait_for(lock, timeout, [this] { return answer_.settle_count > 0; })) {
    return std::nullopt;
  }
  return answer_;
}

bool AnswerSlot::settled() const {
  std::lock_guard lock(mutex_);
  return answer_.settle_count > 0;
}

int AnswerSlot::settle_count() const {
  std::lock_guard lock(mutex_);
  return answer_.settle_count;
}

TestHost::TestHost(std::filesystem::path data_dir)
    : state(std::make_shared<AppState>(std::move(data_dir), std::nullopt)) {
  managed->put(state);
  managed->put(release);
}

std::optional<Answer> TestHost::invoke(const std::string& command, nlohmann::json arguments) {
  auto slot = std::make_shared<AnswerSlot>();
  host::Invocation invocation;
  invocation.command = command;
  invocation.arguments = std::move(arguments);
  invocation.app = app;
  invocation.state = managed;
  invocation.responder = recording_responder(slot);
  if (!invoke_handler(invocation)) return std::nullopt;
  std::optional<Answer> answer = slot->wait();
  // A timeout is reported as a rejection with count 0, which keeps it apart from an unknown
  // command.
  if (!answer) return Answer{false, "<no answer>", 0};
  // The task ends by dropping the invocation and its responder; only then is
  // the count final, so that a second answer would show.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The count reaches 1 only once no responder holds the slot, including the one placed in the
  // local invocation. After ten seconds the count is taken as it stands.
  while (slot.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  answer->settle_count = slot->settle_count();
  return answer;
}

}  // namespace velmora::testing
