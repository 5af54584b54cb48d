// The host's protocol with the page, without a window or a web engine: the
// origin rule, the answers, the message kinds and the built-in operations,
// the events and their wait while a page loads.

#include "platform/webview/host_core.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/webview/script_interface.hpp"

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

// The two blank addresses are matched whole, so "about:blank#x" is refused although it begins like
// an allowed one.
TEST(HostOrigin, TheViewMayGoOnlyToOurOriginAndToBlankFrames) {
  EXPECT_TRUE(may_navigate_to("velmora://app/index.html"));
  EXPECT_TRUE(may_navigate_to("about:blank"));
  EXPECT_TRUE(may_navigate_to("about:srcdoc"));
  EXPECT_FALSE(may_navigate_to("about:blank#x"));
  EXPECT_FALSE(may_navigate_to("https://example.com/"));
  EXPECT_FALSE(may_navigate_to("file:///etc/passwd"));
  EXPECT_FALSE(may_navigate_to(""));
}

// The value goes into the envelope as text: "b" stays before "a", which parsing and writing it
// again could reorder. Empty text stands for null, and text that is not JSON turns a success into
// an error, so the page always gets an envelope it can parse.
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
  // FF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD, so the result is still valid
  // JSON text.
  EXPECT_EQ(json_string("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
}

// Collects what a responder sends, from any thread.
struct Sent {
  std::mutex mutex;
  std::vector<std::string> envelopes;

  // The returned function keeps a pointer to this object, which must therefore outlive the
  // responder using it.
  OnceResponder::Send send() {
    return [this](std::string envelope) {
      std::lock_guard lock(mutex);
      envelopes.push_back(std::move(envelope));
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while other threads may still
  // send.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return envelopes;
  }
};

TEST(HostAnswers, TheFirstAnswerWinsAndLaterOnesAreIgnored) {
  // The responder lives in an inner block so that its destructor has run before the check. Having
  // answered already, it must not add the rejection for a missing answer.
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
  // The responder is destroyed at once, and its destructor sends the rejection, so the page's call
  // does not stay open.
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
    // The threads hold a reference to the responder, so they must be joined before the block
    // destroys it. Which of them wins is left open; only the number of envelopes counts.
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(sent.all().size(), 1u);
}

TEST(HostEvents, APayloadMustBeJsonAndTheWindowOpen) {
  std::vector<std::string> posted;
  ScriptEventSink sink([&](std::string script) { posted.push_back(std::move(script)); });

  // A new sink counts its window as closed until it is told otherwise. The payload is valid here,
  // so the closed window is the only reason to refuse.
  Status closed = sink.emit("catalog-changed", "null");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "A janela do launcher não está aberta.");

  sink.set_window_open(true);
  Status bad = sink.emit("update-status", "{not json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Conteúdo inválido para o evento \"update-status\".");
  // Neither refused event may have reached the poster.
  EXPECT_TRUE(posted.empty());

  // The payload travels as a JavaScript string that holds JSON text, which is why its quotes
  // appear escaped in the script. Empty content is sent as "null".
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
  // The name tries to close the string and start a call of its own. Its quotes are escaped, so it
  // remains one string argument.
  ASSERT_TRUE(sink.emit("x\");alert(1);(\"", "\"</script>\""));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(
      posted[0],
      R"(window.velmoraHost&&window.velmoraHost.__deliver("x\");alert(1);(\"","\"</script>\"");)");
}

TEST(HostEvents, EventsWaitWhileThePageLoadsAndArriveInOrder) {
  PageEventQueue queue;
  // A new queue behaves as if a page were loading. An empty result means that the event was kept;
  // a returned text is for the caller to send now.
  EXPECT_EQ(queue.offer("a"), std::nullopt);
  EXPECT_EQ(queue.offer("b"), std::nullopt);
  EXPECT_EQ(queue.load_finished(), (std::deque<std::string>{"a", "b"}));
  EXPECT_EQ(queue.offer("c"), std::optional<std::string>("c"));

  // A new load holds events back again, until it has finished.
  queue.load_started();
  EXPECT_EQ(queue.offer("d"), std::nullopt);
  EXPECT_EQ(queue.load_finished(), (std::deque<std::string>{"d"}));
  // Handing the events over empties the queue, so a second finish delivers nothing twice.
  EXPECT_TRUE(queue.load_finished().empty());
}

TEST(HostEvents, BeyondTheLimitTheOldestWaitingEventsGo) {
  PageEventQueue queue;
  // Three more events than fit are offered. Events 0, 1 and 2 are dropped, so "3" is at the front
  // and the limit plus 2 is at the back.
  for (std::size_t i = 0; i < PageEventQueue::kMaxWaiting + 3; ++i) {
    EXPECT_EQ(queue.offer(std::to_string(i)), std::nullopt);
  }
  std::deque<std::string> waited = queue.load_finished();
  ASSERT_EQ(waited.size(), PageEventQueue::kMaxWaiting);
  EXPECT_EQ(waited.front(), "3");
  EXPECT_EQ(waited.back(), std::to_string(PageEventQueue::kMaxWaiting + 2));
}

// The page's messages with a handler that knows one command, "known". Each
// call makes the host's side afresh, with a document loaded under a key.
class HostMessages : public ::testing::Test {
 protected:
  HostMessages() { permissions.allowed = {"event:listen", "event:unlisten"}; }

  // Makes a host and takes it through one load, so that exactly one key is valid, and leaves that
  // key in page_key. The handler records each call before it decides, so refused commands show up
  // in invoked as well. Its false result means that it does not know the command.
  PageMessages messages() {
    PageMessages made(
        permissions, "main",
        [this](Invocation& invocation) {
          invoked.push_back(invocation.command);
          arguments.push_back(invocation.arguments);
          if (invocation.command != "known") return false;
          invocation.responder->resolve(R"("done")");
          return true;
        },
        nullptr, nullptr);
    Result<std::string> key = made.keys().load_started();
    EXPECT_TRUE(key);
    made.keys().load_committed();
    page_key = key ? *key : "";
    return made;
  }

  // The message as the page's own script sends it: with the document's key.
  static std::string keyed(const std::string& text, const std::string& key) {
    // The text must be a JSON object, since parse throws on anything else that is not JSON and an
    // array takes no named member. Tests with such texts therefore go through answer_without_key.
    nlohmann::json message = nlohmann::json::parse(text);
    message["key"] = key;
    return message.dump();
  }

  // The envelope answered at once, what the command's responder sent, or
  // "(no answer)". `with_key`: the message carries the document's key.
  std::string answer(const std::optional<std::string>& text, std::string_view uri = kOwnPage,
                     bool with_key = true) {
    // Has to come first: making the host sets page_key, which the next step writes into the
    // message.
    PageMessages host = messages();
    std::optional<std::string> message = text;
    if (with_key && text) message = keyed(*text, page_key);
    // Answers can come by two ways. handle returns an envelope directly for what the host settles
    // itself, while a command answers through the responder made here, which sends into later.
    std::optional<std::string> now =
        host.handle(uri, message, [this] { return std::make_unique<OnceResponder>(later.send()); });
    if (now) return *now;
    std::vector<std::string> sent = later.all();
    // Emptied so that the next call in the same test does not see this answer.
    later.envelopes.clear();
    if (sent.empty()) return "(no answer)";
    // More than one envelope is reported as a count, so a double answer fails the comparison
    // instead of passing unseen.
    return sent.size() == 1 ? sent[0] : "(" + std::to_string(sent.size()) + " answers)";
  }
  std::string answer_without_key(const std::optional<std::string>& text,
                                 std::string_view uri = kOwnPage) {
    return answer(text, uri, false);
  }

  Permissions permissions{"main", true, {}};
  std::vector<std::string> invoked;
  std::vector<nlohmann::json> arguments;
  std::string page_key;
  Sent later;
};

TEST_F(HostMessages, OnlyOurOwnPageMayCall) {
  const std::string invoke = R"({"kind":"invoke","command":"known"})";
  EXPECT_EQ(answer(invoke, "https://example.com/"), "(no answer)");
  EXPECT_EQ(answer(invoke, ""), "(no answer)");
  // Checked before the message is even read.
  EXPECT_EQ(answer(std::nullopt, "about:blank"), "(no answer)");
  EXPECT_TRUE(invoked.empty());
}

TEST_F(HostMessages, OnlyTheTopDocumentsKeyOpensTheChannel) {
  // What a frame can post: the channel is there, the key is not.
  const std::string invoke = R"({"kind":"invoke","command":"known"})";
  const std::string listen = R"({"kind":"listen","event":"catalog-changed"})";
  // A command and a built-in operation both go through the same trial, so neither kind gets past
  // the key.
  for (const std::string& text : {invoke, listen}) {
    EXPECT_EQ(answer_without_key(text), "(no answer)") << text;
    // Covers an empty and a wrong string as well as values that are no string at all; those must
    // be refused quietly, without an exception for their type.
    for (nlohmann::json key : {nlohmann::json(""), nlohmann::json("x"), nlohmann::json(7),
                               nlohmann::json(nullptr), nlohmann::json::object()}) {
      nlohmann::json message = nlohmann::json::parse(text);
      message["key"] = key;
      EXPECT_EQ(answer_without_key(message.dump()), "(no answer)") << message.dump();
    }
  }
  // A key of the right form that this document does not hold.
  EXPECT_EQ(answer_without_key(keyed(invoke, std::string(64, '0'))), "(no answer)");
  // Neither a message that carries no text or no JSON object.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("not json"), std::optional<std::string>("[]")})
    EXPECT_EQ(answer_without_key(text), "(no answer)") << text.value_or("(none)");
  EXPECT_TRUE(invoked.empty());

  // The same message with the right key gets through, so the silence above was due to the key
  // alone.
  EXPECT_EQ(answer(invoke), R"({"ok":true,"value":"done"})");
  EXPECT_EQ(invoked, std::vector<std::string>{"known"});
}

TEST(HostPageKeys, EachLoadHasAKeyOfItsOwnThatEndsWithTheNextLoad) {
  PageKeys keys;
  // Before the first load no key is held, and an empty one must not count as equal to that.
  EXPECT_FALSE(keys.accepts(""));
  Result<std::string> first = keys.load_started();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  // A key is good from the start of its load, before the document is committed.
  EXPECT_TRUE(keys.accepts(*first));
  keys.load_committed();
  EXPECT_TRUE(keys.accepts(*first));

  // While the next load is under way the shown document keeps its key.
  Result<std::string> second = keys.load_started();
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(keys.accepts(*first));
  EXPECT_TRUE(keys.accepts(*second));
  // The commit is the moment of change: the new key takes the place of the old one, which is
  // refused from then on.
  keys.load_committed();
  EXPECT_FALSE(keys.accepts(*first));
  EXPECT_TRUE(keys.accepts(*second));

  // A load replaced before its document came: its key goes with the next commit.
  Result<std::string> abandoned = keys.load_started();
  Result<std::string> third = keys.load_started();
  ASSERT_TRUE(abandoned && third);
  // Starting the third load has already replaced the waiting key, so the abandoned one is refused
  // even before the commit.
  EXPECT_FALSE(keys.accepts(*abandoned));
  keys.load_committed();
  EXPECT_FALSE(keys.accepts(*second));
  EXPECT_TRUE(keys.accepts(*third));

  EXPECT_FALSE(keys.accepts(""));
  // A key cut by one character or lengthened by one is refused, so the comparison covers the whole
  // text.
  EXPECT_FALSE(keys.accepts(third->substr(1)));
  EXPECT_FALSE(keys.accepts(*third + "0"));
}

TEST(HostPageKeys, KeysDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Result<std::string> key = new_page_key();
    ASSERT_TRUE(key);
    // insert reports false for a value already in the set, so a repeated key fails at the call
    // that made it.
    EXPECT_TRUE(seen.insert(*key).second);
  }
}

TEST(HostPageKeys, TheHostsScriptIsCalledWithTheLoadsKey) {
  // The function is put in parentheses and called with the key as a JSON string, so a quote inside
  // the key is escaped.
  EXPECT_EQ(page_script("function (k) {}", "ab\"c"), R"((function (k) {})("ab\"c");)");
  // The interface script itself is one function expression of the key, and
  // holds no key of its own.
  const std::string source(script_interface_source());
  EXPECT_EQ(source.rfind("function (pageKey) {", 0), 0u);
  // The source must end with the function's brace, because a semicolon after it would be a syntax
  // error inside those parentheses.
  EXPECT_EQ(source.back(), '}');
}

TEST_F(HostMessages, MalformedMessagesAreRefused) {
  // Messages that cannot carry a key are not the page's and get no answer.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("not json"), std::optional<std::string>("[]")})
    EXPECT_EQ(answer_without_key(text), "(no answer)") << text.value_or("(none)");
  const std::optional<std::string> cases[] = {
      R"({"command":"known"})", R"({"kind":3})",
      R"({"kind":"invoke"})",   R"({"kind":"invoke","command":7})",
      R"({"kind":"listen"})",   R"({"kind":"unlisten","event":1})",
  };
  // These carry the right key, so they get past the silent refusal and are answered with an error.
  // They lack a kind, command or event, or have one that is not a string.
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
  // Null and missing arguments both reach the handler as an empty object, so it need not tell them
  // apart.
  EXPECT_EQ(arguments[1], nlohmann::json::object());
  EXPECT_EQ(arguments[2], nlohmann::json::object());
}

TEST_F(HostMessages, ArgumentsThatAreNoObjectGoToTheHandlerAsGiven) {
  // The handler knows whether the command exists, which is reported first;
  // it refuses the arguments' shape itself (the dispatcher's tests).
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"known","args":[1]})"),
            R"({"ok":true,"value":"done"})");
  // Both the command and the arguments are wrong here, and the answer names the command.
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"zzz","args":[]})"),
            R"({"ok":false,"error":"Comando \"zzz\" não encontrado."})");
  EXPECT_EQ(invoked, (std::vector<std::string>{"known", "zzz"}));
  EXPECT_EQ(arguments,
            (std::vector<nlohmann::json>{nlohmann::json::array({1}), nlohmann::json::array()}));
}

TEST_F(HostMessages, AnUnknownCommandIsRejectedByTheHost) {
  EXPECT_EQ(answer(R"({"kind":"invoke","command":"nope"})"),
            R"({"ok":false,"error":"Comando \"nope\" não encontrado."})");
  // The handler was asked first; the host words the rejection only after it returned false.
  EXPECT_EQ(invoked, std::vector<std::string>{"nope"});
}

TEST_F(HostMessages, ListeningIsTheOnlyBuiltInOperation) {
  EXPECT_EQ(answer(R"({"kind":"listen","event":"catalog-changed"})"),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(answer(R"({"kind":"unlisten","event":"catalog-changed"})"),
            R"({"ok":true,"value":null})");
  // The names include operations a window might be expected to offer and an empty one. None is in
  // the allowed set, and the refusal quotes the name as it was sent.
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
  // The permission's name is the kind with "event:" before it, so "listen" needs "event:listen"
  // and the entry for "unlisten" does not help. Each answer makes a new host, which picks up the
  // change.
  permissions.allowed = {"event:unlisten"};
  EXPECT_EQ(answer(listen), refused);
  permissions.allowed = {"event:listen"};
  // The operation is allowed again, but for a window labelled "other", while messages() makes the
  // host for "main". Both have to match.
  permissions.window_label = "other";
  EXPECT_EQ(answer(listen), refused);
  // Refused before the message's event is looked at.
  EXPECT_EQ(answer(R"({"kind":"listen"})"), refused);
}

}  // namespace
}  // namespace velmora::host
