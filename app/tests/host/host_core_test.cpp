// The host's protocol with the page, without a window or a web engine: the
// origin rule, the answers, the message kinds and the built-in operations,
// the events and their wait while a page loads.

#include "platform/webview/host_core.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::host {
namespace {

constexpr char kOwnPage[] = "velmora://app/index.html";
constexpr char kMalformed[] = R"({"ok":false,"error":"Mensagem inválida recebida da página."})";

TEST(HostOrigin, OnlyOurSchemeAndHostCount) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"velmora://app", true},
      {"velmora://app/", true},
      {"velmora://app/index.html", true},
      {"velmora://app?x=1", true},
      {"velmora://app#top", true},
      {"velmora://application/", false},
      {"velmora://app.evil/", false},
      {"velmora://ap", false},
      {"VELMORA://app/", false},
      {"https://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
}

TEST(HostOrigin, TheViewMayGoOnlyToOurOriginAndToBlankFrames) {
  EXPECT_TRUE(may_navigate_to("velmora://app/index.html"));
  EXPECT_TRUE(may_navigate_to("about:blank"));
  EXPECT_TRUE(may_navigate_to("about:srcdoc"));
  EXPECT_FALSE(may_navigate_to("about:blank#x"));
  EXPECT_FALSE(may_navigate_to("https://example.com/"));
  EXPECT_FALSE(may_navigate_to("file:///etc/passwd"));
  EXPECT_FALSE(may_navigate_to(""));
}

TEST(HostAnswers, TheEnvelopeCarriesTheValueAsItCame) {
  EXPECT_EQ(answer_envelope(true, R"({"b":1,"a":2})"), R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(answer_envelope(false, R"("no")"), R"({"ok":false,"error":"no"})");
  EXPECT_EQ(answer_envelope(true, ""), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_envelope(true, "{not json"),
            R"({"ok":false,"error":"O comando respondeu com um valor inválido."})");
}

TEST(HostAnswers, JsonStringReplacesBrokenBytes) {
  EXPECT_EQ(json_string("a\"b"), R"("a\"b")");
  EXPECT_EQ(json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(json_string("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
}

// Collects what a responder sends, from any thread.
struct Sent {
  std::mutex mutex;
  std::vector<std::string> envelopes;

  OnceResponder::Send send() {
    return [this](std::string envelope) {
      std::lock_guard lock(mutex);
      envelopes.push_back(std::move(envelope));
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return envelopes;
  }
};

TEST(HostAnswers, TheFirstAnswerWinsAndLaterOnesAreIgnored) {
  Sent sent;
  {
    OnceResponder responder(sent.send());
    responder.resolve("1");
    responder.reject(R"("late")");
    responder.resolve("2");
  }
  EXPECT_EQ(sent.all(), std::vector<std::string>{R"({"ok":true,"value":1})"});
}

TEST(HostAnswers, AResponderDroppedWithoutAnswerRejects) {
  Sent sent;
  { OnceResponder responder(sent.send()); }
  EXPECT_EQ(sent.all(),
            std::vector<std::string>{R"({"ok":false,"error":"O comando terminou sem resposta."})"});
}

TEST(HostAnswers, AnswersRacingFromManyThreadsSendOnce) {
  Sent sent;
  {
    OnceResponder responder(sent.send());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&responder, i] { responder.resolve(std::to_string(i)); });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(sent.all().size(), 1u);
}

TEST(HostEvents, APayloadMustBeJsonAndTheWindowOpen) {
  std::vector<std::string> posted;
  ScriptEventSink sink([&](std::string script) { posted.push_back(std::move(script)); });

  Status closed = sink.emit("catalog-changed", "null");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "A janela do launcher não está aberta.");

  sink.set_window_open(true);
  Status bad = sink.emit("update-status", "{not json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Conteúdo inválido para o evento \"update-status\".");
  EXPECT_TRUE(posted.empty());

  ASSERT_TRUE(sink.emit("download-progress", R"({"id":"zerlin"})"));
  ASSERT_TRUE(sink.emit("catalog-changed", ""));
  EXPECT_EQ(
      posted,
      (std::vector<std::string>{
          R"(window.velmoraHost&&window.velmoraHost.__deliver("download-progress","{\"id\":\"zerlin\"}");)",
          R"(window.velmoraHost&&window.velmoraHost.__deliver("catalog-changed","null");)",
      }));

  sink.set_window_open(false);
  EXPECT_FALSE(sink.emit("catalog-changed", "null"));
  EXPECT_EQ(posted.size(), 2u);
}

TEST(HostEvents, AnEventNameCannotBreakOutOfTheScript) {
  std::vector<std::string> posted;
  ScriptEventSink sink([&](std::string script) { posted.push_back(std::move(script)); });
  sink.set_window_open(true);
  ASSERT_TRUE(sink.emit("x\");alert(1);(\"", "\"</script>\""));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(
      posted[0],
      R"(window.velmoraHost&&window.velmoraHost.__deliver("x\");alert(1);(\"","\"</script>\"");)");
}

TEST(HostEvents, EventsWaitWhileThePageLoadsAndArriveInOrder) {
  PageEventQueue queue;
  EXPECT_EQ(queue.offer("a"), std::nullopt);
  EXPECT_EQ(queue.offer("b"), std::nullopt);
  EXPECT_EQ(queue.load_finished(), (std::deque<std::string>{"a", "b"}));
  EXPECT_EQ(queue.offer("c"), std::optional<std::string>("c"));

  // A new load holds events back again, until it has finished.
  queue.load_started();
  EXPECT_EQ(queue.offer("d"), std::nullopt);
  EXPECT_EQ(queue.load_finished(), (std::deque<std::string>{"d"}));
  EXPECT_TRUE(queue.load_finished().empty());
}

TEST(HostEvents, BeyondTheLimitTheOldestWaitingEventsGo) {
  PageEventQueue queue;
  for (std::size_t i = 0; i < PageEventQueue::kMaxWaiting + 3; ++i) {
    EXPECT_EQ(queue.offer(std::to_string(i)), std::nullopt);
  }
  std::deque<std::string> waited = queue.load_finished();
  ASSERT_EQ(waited.size(), PageEventQueue::kMaxWaiting);
  EXPECT_EQ(waited.front(), "3");
  EXPECT_EQ(waited.back(), std::to_string(PageEventQueue::kMaxWaiting + 2));
}

// The page's messages with a handler that knows one command, "known".
class HostMessages : public ::testing::Test {
 protected:
  HostMessages() { permissions.allowed = {"event:listen", "event:unlisten"}; }

  PageMessages messages() {
    return PageMessages(
        permissions, "main",
        [this](Invocation& invocation) {
          invoked.push_back(invocation.command);
          arguments.push_back(invocation.arguments);
          if (invocation.command != "known") return false;
          invocation.responder->resolve(R"("done")");
          return true;
        },
        nullptr, nullptr);
  }

  // The envelope answered at once, or what the command's responder sent.
  std::string answer(const std::optional<std::string>& text, std::string_view uri = kOwnPage) {
    std::optional<std::string> now = messages().handle(
        uri, text, [this] { return std::make_unique<OnceResponder>(later.send()); });
    if (now) return *now;
    std::vector<std::string> sent = later.all();
    later.envelopes.clear();
    return sent.size() == 1 ? sent[0] : "(" + std::to_string(sent.size()) + " answers)";
  }

  Permissions permissions{"main", true, {}};
  std::vector<std::string> invoked;
  std::vector<nlohmann::json> arguments;
  Sent later;
};

TEST_F(HostMessages, OnlyOurOwnPageMayCall) {
  const std::string refused =
      R"({"ok":false,"error":"Chamada recusada: apenas o conteúdo do próprio launcher pode usar o launcher."})";
  const std::string invoke = R"({"kind":"invoke","command":"known"})";
  EXPECT_EQ(answer(invoke, "https://example.com/"), refused);
  EXPECT_EQ(answer(invoke, ""), refused);
  // Checked before the message is even read.
  EXPECT_EQ(answer(std::nullopt, "about:blank"), refused);
  EXPECT_TRUE(invoked.empty());
}

TEST_F(HostMessages, MalformedMessagesAreRefused) {
  const std::optional<std::string> cases[] = {
      std::nullopt,  // not a string
      "",
      "not json",
      "[]",
      R"({"command":"known"})",
      R"({"kind":3})",
      R"({"kind":"invoke"})",
      R"({"kind":"invoke","command":7})",
      R"({"kind":"listen"})",
      R"({"kind":"unlisten","event":1})",
  };
  for (const auto& text : cases) EXPECT_EQ(answer(text), kMalformed) << text.value_or("(none)");
  EXPECT_TRUE(invoked.empty());
}

TEST_F(HostMessages, CommandsGoToTheHandlerWithTheirArguments) {
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"known","args":{"id":"zerlin"}})"),
            R"({"ok":true,"value":"done"})");
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"known","args":null})"),
            R"({"ok":true,"value":"done"})");
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"known"})"), R"({"ok":true,"value":"done"})");
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0], nlohmann::json({{"id", "zerlin"}}));
  EXPECT_EQ(arguments[1], nlohmann::json::object());
  EXPECT_EQ(arguments[2], nlohmann::json::object());
}

TEST_F(HostMessages, ArgumentsMustBeAnObject) {
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"known","args":[1]})"),
            R"({"ok":false,"error":"Os argumentos do comando \"known\" precisam ser um objeto."})");
  EXPECT_TRUE(invoked.empty());
}

TEST_F(HostMessages, AnUnknownCommandIsRejectedByTheHost) {
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"nope"})"),
            R"({"ok":false,"error":"Comando \"nope\" não encontrado."})");
  EXPECT_EQ(invoked, std::vector<std::string>{"nope"});
}

TEST_F(HostMessages, ListeningIsTheOnlyBuiltInOperation) {
  EXPECT_EQ(answer(R"({"kind":"listen","event":"catalog-changed"})"),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(answer(R"({"kind":"unlisten","event":"catalog-changed"})"),
            R"({"ok":true,"value":null})");
  for (const char* kind : {"close", "set_size", "emit", ""}) {
    EXPECT_EQ(answer(R"({"kind":")" + std::string(kind) + R"(","event":"x"})"),
              R"({"ok":false,"error":"Operação do launcher não permitida: \")" + std::string(kind) +
                  R"(\"."})")
        << kind;
  }
}

TEST_F(HostMessages, TheOperationMustBeAllowedForOurWindow) {
  const std::string listen = R"({"kind":"listen","event":"catalog-changed"})";
  const std::string refused =
      R"({"ok":false,"error":"Operação do launcher não permitida: \"listen\"."})";
  permissions.allowed = {"event:unlisten"};
  EXPECT_EQ(answer(listen), refused);
  permissions.allowed = {"event:listen"};
  permissions.window_label = "other";
  EXPECT_EQ(answer(listen), refused);
  // Refused before the message's event is looked at.
  EXPECT_EQ(answer(R"({"kind":"listen"})"), refused);
}

}  // namespace
}  // namespace velmora::host
