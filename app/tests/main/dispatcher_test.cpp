/*
 * Exercises command dispatch from the host's side. Most tests go through TestHost, whose invoke
 * gives no Answer for an unknown name and otherwise one holding the settled JSON, whether it
 * resolved, and how often it was settled. Two tests build the host::Invocation by hand and call
 * invoke_handler directly, because they look at what is left of it after a refusal. Together they
 * fix the order of the checks: first the name, then that the arguments are an object, then the one
 * named argument, then the command's body. The last test leaves commands aside and runs the setup
 * hook against a recording application.
 */
#include "main/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/command_table.hpp"
#include "platform/webview/host.hpp"
#include "support/recording_sink.hpp"
#include "support/temporary_folder.hpp"
#include "test_invocation.hpp"

namespace velmora {
namespace {

using testing::Answer;
using testing::json_string;
using testing::TestHost;

class DispatcherTest : public ::testing::Test {
 protected:
  // Commands that write (the streamer setting, the download folder) do so here.
  testing::TemporaryFolder temp;
  // Must stay below temp: members are built in declaration order and this one needs the folder's
  // path. They are destroyed in reverse, so the host is gone before its folder is.
  TestHost host{temp.path() / "data"};
};

// The order counts as well as the names, so inserting a command in the middle of the table fails
// here until the list below follows.
TEST_F(DispatcherTest, CommandTableHoldsTheThirteenNamesInOrder) {
  const std::vector<std::string> expected = {
      "catalog",        "play",           "check_updates", "install_game",
      "uninstall_game", "game_storage",   "clean_cache",   "get_streamer",
      "set_streamer",   "download_guide", "help",          "launcher_update_state",
      "update_launcher"};
  // An ASSERT, as the loop indexes both containers with one counter and would run past the end of
  // a shorter table.
  ASSERT_EQ(kCommandTable.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(kCommandTable[i].name, expected[i]);
}

// Whether a command resolves or is rejected is left open, since that depends on its body. What has
// to hold for each name in the table is that an answer comes and that the responder is settled
// exactly once.
TEST_F(DispatcherTest, EveryKnownNameStartsATaskThatAnswersOnce) {
  for (const CommandSpec& spec : kCommandTable) {
    nlohmann::json arguments = nlohmann::json::object();
    // A null argument name marks a command that takes none; it is then invoked with an empty
    // object.
    if (spec.argument != nullptr) arguments[spec.argument] = "zerlin";
    std::optional<Answer> answer = host.invoke(std::string(spec.name), arguments);
    ASSERT_TRUE(answer) << spec.name;
    EXPECT_EQ(answer->settle_count, 1) << spec.name;
  }
}

// The near misses cover upper case, a blank before or after, one letter too many, an empty name
// and a trailing newline. None may be folded or trimmed into a match.
TEST_F(DispatcherTest, NamesAreComparedByteForByte) {
  for (const char* name :
       {"Catalog", "catalog ", " catalog", "CATALOG", "catalogo", "", "play\n"}) {
    EXPECT_FALSE(host.invoke(name)) << '"' << name << '"';
  }
}

// The handler may take over the responder and the command only once the name has matched. Had it
// moved them out before returning false, the host would have nothing left to answer with and no
// name to put in its text.
TEST_F(DispatcherTest, AnUnknownNameLeavesTheInvocationUnansweredForTheHost) {
  auto slot = std::make_shared<testing::AnswerSlot>();
  host::Invocation invocation;
  invocation.command = "Catalog";
  invocation.state = host.managed;
  invocation.responder = testing::recording_responder(slot);
  EXPECT_FALSE(invoke_handler(invocation));
  // The host answers with its own not-found text through this same responder.
  EXPECT_TRUE(invocation.responder);
  EXPECT_EQ(invocation.command, "Catalog");
  EXPECT_FALSE(slot->settled());
}

// Each of these arguments would be refused for its shape under a known name. Returning false here
// shows that the lookup comes first, so the caller hears about the unknown command and not about
// the arguments.
TEST_F(DispatcherTest, AnUnknownNameComesBeforeTheArgumentsShape) {
  for (nlohmann::json arguments :
       {nlohmann::json::array(), nlohmann::json(3), nlohmann::json("x"), nlohmann::json(true)}) {
    host::Invocation invocation;
    invocation.command = "zzz";
    invocation.arguments = arguments;
    invocation.state = host.managed;
    invocation.responder = testing::recording_responder(std::make_shared<testing::AnswerSlot>());
    EXPECT_FALSE(invoke_handler(invocation)) << arguments.dump();
    // The host then answers with its not-found text, naming the command.
    EXPECT_EQ(host::command_not_found_text(invocation.command),
              "Comando \"zzz\" n\u00e3o encontrado.");
  }
}

// The shape is checked even for catalog and launcher_update_state, which run without any argument.
// The array holding "zerlin" shows that a value is not picked out by position either.
TEST_F(DispatcherTest, ArgumentsThatAreNoObjectAreRefusedOnceTheNameIsKnown) {
  const std::vector<std::pair<const char*, nlohmann::json>> cases = {
      {"catalog", nlohmann::json::array()},
      {"launcher_update_state", nlohmann::json(1)},
      {"install_game", nlohmann::json::array({"zerlin"})},
      {"set_streamer", nlohmann::json("user")},
  };
  for (const auto& [command, arguments] : cases) {
    std::optional<Answer> answer = host.invoke(command, arguments);
    ASSERT_TRUE(answer) << command;
    EXPECT_FALSE(answer->resolved) << command;
    // The answer is JSON text, so the expected message has to be encoded as a JSON string, quotes
    // included, before the two are compared.
    EXPECT_EQ(answer->json, json_string(host::arguments_not_object_text(command))) << command;
    EXPECT_EQ(answer->settle_count, 1) << command;
  }
}

struct ArgumentCase {
  const char* command;
  nlohmann::json arguments;
  std::string expected_rejection;
};

// A key that is absent and a key with a wrong value give different texts: "username" does not
// stand in for "user", so that one is missing, while an id of null is present and counts as
// mistyped. The mistyped texts end in the JSON library's own message, so a change of its wording
// shows up here.
TEST_F(DispatcherTest, MissingOrMistypedArgumentIsRejectedBeforeTheBodyRuns) {
  const std::vector<ArgumentCase> cases = {
      {"play", nlohmann::json::object(), host::missing_argument_text("play", "id")},
      {"set_streamer", {{"username", "x"}}, host::missing_argument_text("set_streamer", "user")},
      {"install_game",
       {{"id", 3}},
       host::invalid_argument_text("install_game", "id",
                                   "[json.exception.type_error.302] type must be string, but is "
                                   "number")},
      {"uninstall_game",
       {{"id", nullptr}},
       host::invalid_argument_text("uninstall_game", "id",
                                   "[json.exception.type_error.302] type must be string, but is "
                                   "null")},
      {"game_storage",
       {{"id", {{"a", 1}}}},
       host::invalid_argument_text("game_storage", "id",
                                   "[json.exception.type_error.302] type must be string, but is "
                                   "object")},
  };
  for (const ArgumentCase& c : cases) {
    std::optional<Answer> answer = host.invoke(c.command, c.arguments);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->resolved) << c.command;
    EXPECT_EQ(answer->json, json_string(c.expected_rejection)) << c.command;
  }
}

TEST_F(DispatcherTest, ArgumentErrorTextsNameTheKeyAndTheCommand) {
  std::string missing = host::missing_argument_text("play", "id");
  EXPECT_NE(missing.find("\"id\""), std::string::npos);
  EXPECT_NE(missing.find("\"play\""), std::string::npos);
  std::string wrong = host::invalid_argument_text("install_game", "id", "reader says");
  EXPECT_NE(wrong.find("\"install_game\""), std::string::npos);
  // "reader says" has 11 characters, so this compares the tail of the text. A text shorter than
  // that would wrap the subtraction around, and substr would throw.
  EXPECT_EQ(wrong.substr(wrong.size() - 11), "reader says");
}

TEST_F(DispatcherTest, ExtraKeysAndArgumentsOfCommandsWithoutOneAreIgnored) {
  // The body answers what it answers without the extra keys too.
  std::optional<Answer> plain = host.invoke("launcher_update_state");
  // The id is a number here, which install_game would reject; a command without an argument must
  // not look at it.
  std::optional<Answer> extra = host.invoke("launcher_update_state", {{"id", 5}, {"x", {1, 2}}});
  ASSERT_TRUE(plain && extra);
  EXPECT_TRUE(extra->resolved);
  EXPECT_EQ(plain->json, extra->json);

  // An empty string is a usable argument; extra keys beside it do not matter.
  std::optional<Answer> with_extra = host.invoke("set_streamer", {{"user", ""}, {"other", 1}});
  ASSERT_TRUE(with_extra);
  std::optional<Answer> bare = host.invoke("set_streamer", {{"user", ""}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(with_extra->resolved, bare->resolved);
  EXPECT_EQ(with_extra->json, bare->json);
  // Equal answers alone would also come out if both calls had been rejected for a missing user.
  // This rules that out, so the empty string did count as present.
  EXPECT_NE(with_extra->json, json_string(host::missing_argument_text("set_streamer", "user")));
}

TEST_F(DispatcherTest, CatalogReachesTheGameList) {
  std::optional<Answer> answer = host.invoke("catalog");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->resolved);
  nlohmann::json list = nlohmann::json::parse(answer->json);
  ASSERT_TRUE(list.is_array());
  // The indexes 0 and 10 below are the first and last of these 11 entries, hence the ASSERT before
  // them.
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[0]["id"], "zerlin");
  EXPECT_EQ(list[10]["id"], "fostrel");
}

TEST_F(DispatcherTest, ManyInvocationsAtOnceAllAnswer) {
  std::vector<std::thread> callers;
  // Sized before the threads start, so the elements never move and each thread can write its own
  // one without a lock. They are read only after all the joins.
  std::vector<std::optional<Answer>> answers(32);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The index is captured by value because the loop goes on changing i while the thread runs.
    callers.emplace_back([&, i] { answers[i] = host.invoke("launcher_update_state"); });
  }
  for (std::thread& caller : callers) caller.join();
  for (const std::optional<Answer>& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->settle_count, 1);
  }
}

// The host's side of the setup hook: the application handle and the state.
class RecordingApplication final : public host::Application {
 public:
  // Takes shared ownership of both, so the handle and the state stay valid for as long as this
  // object does.
  RecordingApplication(AppHandle app, std::shared_ptr<const host::ManagedState> state)
      : app_(std::move(app)), state_(std::move(state)) {}
  AppHandle handle() override { return app_; }
  std::shared_ptr<const host::ManagedState> state() const override { return state_; }
  // The hook is expected to return without entering the main loop; a call to run would end the
  // test program at once.
  [[noreturn]] void run() override { std::abort(); }

 private:
  AppHandle app_;
  std::shared_ptr<const host::ManagedState> state_;
};

TEST_F(DispatcherTest, TheSetupHookStartsTheStartupCheckOnce) {
  // Set before the hook starts its task, so that the check has to end in the no-connection text
  // expected below.
  host.release->base_url = "https://127.0.0.1:9";  // nothing listens on the discard port
  auto sink = std::make_shared<testing::RecordingSink>();
  RecordingApplication application(sink, host.managed);

  EXPECT_TRUE(spawn_startup_task(application));

  // Polling ends the wait as soon as an event shows. If none comes within 30 seconds the loop
  // gives up, and the size check below fails with 0 instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sink->events().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Time for a second check to show, had one been started.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<testing::SentEvent> events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "update-status");
  EXPECT_EQ(events[0].json(),
            "Sem conex\u00e3o com o servidor de atualiza\u00e7\u00f5es. Os jogos instalados "
            "continuam dispon\u00edveis.");
}

}  // namespace
}  // namespace velmora
