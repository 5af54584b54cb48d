/*
 * Checks the release manifest reader by feeding it JSON text and looking at what comes back:
 * success or failure, the values read, and the wording of errors. Tables of ReadCase rows go
 * through expect_cases, with a small lambda turning the result of a read function into a success
 * flag and an error text. descriptor_json and manifest_with supply valid surroundings, so a row
 * can vary just the serial or the games. Other tests read one text and compare its fields
 * directly. The process locale and one environment variable are changed by a single test, which
 * puts them back.
 */
#include "releases/manifest_reader.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "release_service_fixture.hpp"

namespace velmora {
namespace {

// The launcher and clone expectations further down repeat these values, such as version 1.2.3 and
// part size 10, so an edit here has to be carried over to them.
const std::string descriptor_json =
    R"({"version":"1.2.3","size":10,"sha256":"ab","parts":[{"path":"/p/1","size":10,"sha256":"cd"}]})";

// Both arguments are spliced in as raw JSON without quoting, so a caller can pass tokens that are
// not valid values: 01 gives {"serial":01,"launcher":...}. A caller that wants a string serial
// includes the quotes itself.
std::string manifest_with(const std::string& serial, const std::string& games = "{}") {
  return R"({"serial":)" + serial + R"(,"launcher":)" + descriptor_json + R"(,"games":)" + games +
         "}";
}

struct ReadCase {
  std::string name;
  // Either a whole document or a fragment: the serial test stores a bare token here and its lambda
  // builds the manifest round it.
  std::string json;
  bool readable;
};

// Taking the reader as a function that yields a flag and a text lets one loop serve readers with
// different result types.
void expect_cases(const std::vector<ReadCase>& cases,
                  const std::function<std::pair<bool, std::string>(const std::string&)>& read) {
  for (const auto& c : cases) {
    auto [ok, error] = read(c.json);
    // EXPECT lets the loop go on after a mismatch. The rows share this line, so the name and input
    // in the message are what tell them apart.
    EXPECT_EQ(ok, c.readable) << c.name << ": " << c.json << " -> " << error;
  }
}

TEST(ManifestReader, EnvelopeShapes) {
  const std::vector<ReadCase> cases = {
      {"plain", R"({"payload":"a","signature":"b"})", true},
      {"keys in any order", R"({"signature":"b","payload":"a"})", true},
      {"unknown scalar member", R"({"payload":"a","x":1,"signature":"b"})", true},
      {"unknown nested member",
       R"({"payload":"a","extra":{"a":[1,{"b":[[],{}]},-0.5e-3,null,true],"payload":7},"signature":"b"})",
       true},
      {"unknown member holding a huge number",
       R"({"payload":"a","x":[1e400,-2E+999],"signature":"b"})", true},
      {"array form", R"(["a","b"])", true},
      {"white space around", " \r\n\t{\"payload\":\"a\",\"signature\":\"b\"}\n\r\t ", true},
      {"escaped key", R"({"p\u0061yload":"a","signature":"b"})", true},
      {"second payload", R"({"payload":"a","payload":"a","signature":"b"})", false},
      {"second payload after an escape", R"({"payload":"a","p\u0061yload":"a","signature":"b"})",
       false},
      {"no signature", R"({"payload":"a"})", false},
      {"key of another case", R"({"Payload":"a","signature":"b"})", false},
      {"array of one", R"(["a"])", false},
      {"array of three", R"(["a","b","c"])", false},
      {"empty array", R"([])", false},
      {"number payload", R"({"payload":1,"signature":"b"})", false},
      {"null signature", R"({"payload":"a","signature":null})", false},
      {"string record", R"("a")", false},
      {"null record", R"(null)", false},
      {"second value after", R"({"payload":"a","signature":"b"} {})", false},
      {"other character after", R"({"payload":"a","signature":"b"}x)", false},
      {"NUL byte after", std::string("{\"payload\":\"a\",\"signature\":\"b\"}\0", 32), false},
      {"NUL byte and more after", std::string("{\"payload\":\"a\",\"signature\":\"b\"}\0{}", 34),
       false},
      {"escaped NUL in a text", R"({"payload":"a\u0000","signature":"b"})", true},
      {"empty input", "", false},
      {"byte order mark before", "\xEF\xBB\xBF{\"payload\":\"a\",\"signature\":\"b\"}", false},
      {"malformed skipped member", R"({"payload":"a","x":[1,],"signature":"b"})", false},
      {"malformed huge number in skipped member", R"({"payload":"a","x":1e400e,"signature":"b"})",
       false},
      {"leading zero in skipped member", R"({"payload":"a","x":01,"signature":"b"})", false},
      {"invalid UTF-8 in a text", "{\"payload\":\"\xC3\x28\",\"signature\":\"b\"}", false},
      {"invalid UTF-8 in a skipped text", "{\"payload\":\"a\",\"x\":\"\xFF\",\"signature\":\"b\"}",
       false},
      {"overlong UTF-8", "{\"payload\":\"\xC0\xAF\",\"signature\":\"b\"}", false},
      {"lone surrogate escape", R"({"payload":"\ud800","signature":"b"})", false},
      {"control character in a text", "{\"payload\":\"a\x01\",\"signature\":\"b\"}", false},
  };
  expect_cases(cases, [](const std::string& json) {
    auto read = read_manifest_envelope(json);
    // The error text is asked for only after a failure; a success supplies an empty string
    // instead.
    return std::pair{read.ok(), read.ok() ? std::string() : read.error()};
  });
}

TEST(ManifestReader, NumbersReadAlikeInACommaDecimalLocale) {
  // The window toolkit puts the process in the user's locale, and pt_BR writes
  // decimals with ","; JSON numbers must read the same there.
  testing::TemporaryFolder folder;
  // The locale is built in a temporary folder, so it need not be installed on the machine. The
  // command's status is ignored because the setlocale result shows whether the locale can be used.
  const std::string command = "localedef -i pt_BR -f UTF-8 '" +
                              (folder.path() / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());
  // This has to come before setlocale, which looks for the named locale in the folder LOCPATH
  // gives.
  setenv("LOCPATH", folder.path().c_str(), 1);
  const bool switched = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr;
  // Copied into a string at once, since a later setlocale call may overwrite what localeconv
  // points to.
  const std::string decimal_point = std::localeconv()->decimal_point;
  // A parser bound to the locale, such as strtod, would stop at the point when the separator is a
  // comma: 1.5e400 would be read as 1 with .5e400 left over.
  const std::vector<ReadCase> cases = {
      {"skipped huge fraction", R"({"payload":"a","x":[1.5e400,-2.5E+999],"signature":"b"})", true},
      {"skipped fraction", R"({"payload":"a","x":0.25,"signature":"b"})", true},
      {"fraction in a text's place", R"({"payload":1.5,"signature":"b"})", false},
  };
  expect_cases(cases, [](const std::string& json) {
    auto read = read_manifest_envelope(json);
    return std::pair{read.ok(), read.ok() ? std::string() : read.error()};
  });
  EXPECT_FALSE(read_manifest(manifest_with("1.5e400")).ok());
  // Restored before the skip below, because GTEST_SKIP returns from the test and the comma locale
  // would carry over into later tests in this process.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  // The skip comes last so that the cases above run in whatever locale is active. Without a comma
  // separator they can still fail, but passing says nothing about the comma.
  if (!switched || decimal_point != ",") GTEST_SKIP() << "no pt_BR locale could be made here";
}

TEST(ManifestReader, EnvelopeValues) {
  auto read = read_manifest_envelope(R"({"payload":"p\u00e1","extra":[],"signature":"s\n"})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->payload, "p\xC3\xA1");
  EXPECT_EQ(read->signature, "s\n");
  auto array = read_manifest_envelope(R"(["x","y"])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->payload, "x");
  EXPECT_EQ(array->signature, "y");
}

TEST(ManifestReader, SerialIsDigitsOnlyWithinSixtyFourBits) {
  // The largest serial is 2^64 - 1. Anything but a plain run of digits is refused even when its
  // value is whole, as with 1.0, 1e2 and -0, and so are leading zeros, which leaves one spelling
  // for each value.
  const std::vector<ReadCase> cases = {
      {"zero", "0", true},
      {"largest", "18446744073709551615", true},
      {"one past the largest", "18446744073709551616", false},
      {"far past the largest", "1e400", false},
      {"fraction", "1.0", false},
      {"exponent", "1e2", false},
      {"negative", "-1", false},
      {"minus zero", "-0", false},
      {"minus zero fraction", "-0.0", false},
      {"string", "\"1\"", false},
      {"boolean", "true", false},
      {"null", "null", false},
      {"leading zero", "01", false},
  };
  expect_cases(cases, [](const std::string& serial) {
    auto read = read_manifest(manifest_with(serial));
    return std::pair{read.ok(), read.ok() ? std::string() : read.error()};
  });
  // Compared exactly, because a reader that went through a double would round this value to 2^64.
  EXPECT_EQ(read_manifest(manifest_with("18446744073709551615"))->serial, 18446744073709551615ULL);
}

TEST(ManifestReader, DescriptorShapes) {
  // The two forms may be mixed, as in a descriptor object holding parts in array form. The array
  // form needs exactly four elements for a descriptor and three for a part. The list of parts may
  // be empty but not absent. The reader does not check the length of sha256, since "a" is
  // readable, nor that part sizes add up to the total: the array row has size 5 and no parts.
  const std::vector<ReadCase> cases = {
      {"plain", descriptor_json, true},
      {"array form", R"(["1.0",5,"ab",[]])", true},
      {"parts in array form", R"({"version":"1","size":1,"sha256":"a","parts":[["/a",1,"b"]]})",
       true},
      {"empty parts", R"({"version":"1","size":1,"sha256":"a","parts":[]})", true},
      {"size as a string", R"({"version":"1","size":"1","sha256":"a","parts":[]})", false},
      {"version as a number", R"({"version":1,"size":1,"sha256":"a","parts":[]})", false},
      {"parts as an object", R"({"version":"1","size":1,"sha256":"a","parts":{}})", false},
      {"missing parts", R"({"version":"1","size":1,"sha256":"a"})", false},
      {"array of three", R"(["1.0",5,"ab"])", false},
      {"array of five", R"(["1.0",5,"ab",[],1])", false},
      {"part array of two", R"({"version":"1","size":1,"sha256":"a","parts":[["/a",1]]})", false},
      {"part missing sha256",
       R"({"version":"1","size":1,"sha256":"a","parts":[{"path":"/a","size":1}]})", false},
      {"part size negative",
       R"({"version":"1","size":1,"sha256":"a","parts":[{"path":"/a","size":-1,"sha256":"b"}]})",
       false},
      {"part given twice a size",
       R"({"version":"1","size":1,"sha256":"a","parts":[{"path":"/a","size":1,"size":1,"sha256":"b"}]})",
       false},
      {"part as a string", R"({"version":"1","size":1,"sha256":"a","parts":["/a"]})", false},
  };
  expect_cases(cases, [](const std::string& json) {
    auto read = read_package_descriptor(json);
    return std::pair{read.ok(), read.ok() ? std::string() : read.error()};
  });
}

TEST(ManifestReader, DescriptorAndPartValues) {
  // The named members come in reverse order, and the parts use one form each, so a reader that
  // took object members by position would mix up the fields. The second part's size is the largest
  // 64-bit value and must survive unrounded.
  auto read = read_package_descriptor(
      R"({"parts":[{"sha256":"11","size":3,"path":"/a","x":{}},["/b",18446744073709551615,"22"]],)"
      R"("sha256":"ff","size":7,"version":"2.0.0"})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->version, "2.0.0");
  EXPECT_EQ(read->size, 7u);
  EXPECT_EQ(read->sha256, "ff");
  ASSERT_EQ(read->parts.size(), 2u);
  EXPECT_EQ(read->parts[0].path, "/a");
  EXPECT_EQ(read->parts[0].size, 3u);
  EXPECT_EQ(read->parts[0].sha256, "11");
  EXPECT_EQ(read->parts[1].path, "/b");
  EXPECT_EQ(read->parts[1].size, 18446744073709551615ULL);
  EXPECT_EQ(read->parts[1].sha256, "22");

  auto parts = read_package_parts(R"([["/x",1,"a"],{"path":"/y","size":2,"sha256":"b"}])");
  ASSERT_TRUE(parts.ok()) << parts.error();
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[1].path, "/y");
  // A lone part is not taken as a list of one.
  EXPECT_FALSE(read_package_parts(R"({"path":"/y","size":2,"sha256":"b"})").ok());
}

TEST(ManifestReader, ManifestShapes) {
  const std::string runner = descriptor_json;
  // The array form holds exactly serial, launcher and games, in that order. Games must be an
  // object whose values are descriptors. The last row puts unknown members in the manifest, the
  // launcher and a part to show that each level skips them.
  const std::vector<ReadCase> cases = {
      {"plain", manifest_with("3", R"({"zerlin":)" + runner + "}"), true},
      {"empty games", manifest_with("3"), true},
      {"array form", "[3," + runner + ",{}]", true},
      {"array of two", "[3," + runner + "]", false},
      {"array of four", "[3," + runner + ",{},{}]", false},
      {"games as an array", manifest_with("3", "[]"), false},
      {"games value not a descriptor", manifest_with("3", R"({"zerlin":1})"), false},
      {"no games", R"({"serial":3,"launcher":)" + runner + "}", false},
      {"launcher as a string", R"({"serial":3,"launcher":"x","games":{}})", false},
      {"unknown members at every level",
       R"({"serial":3,"note":{"deep":[[[[{"a":1}]]]]},"launcher":{"version":"1","size":1,"sha256":"a",)"
       R"("parts":[{"path":"/a","size":1,"sha256":"b","mirror":["x"]}],"extra":null},"games":{}})",
       true},
  };
  expect_cases(cases, [](const std::string& json) {
    auto read = read_manifest(json);
    return std::pair{read.ok(), read.ok() ? std::string() : read.error()};
  });
}

TEST(ManifestReader, LaterGameIdWins) {
  // Game ids are data rather than record fields, so repeating one is no error, unlike a repeated
  // payload key. Three entries here give two games. The second zerlin replaces the first outright,
  // bringing version 2.0.0 and one part where the first had none.
  auto read = read_manifest(manifest_with(
      "1",
      R"({"zerlin":["1.0.0",1,"a",[]],"movask":["3.0.0",3,"c",[]],"zerlin":["2.0.0",2,"b",[["/z",2,"b"]]]})"));
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->games.size(), 2u);
  const PackageDescriptor& zerlin = read->games.at("zerlin");
  EXPECT_EQ(zerlin.version, "2.0.0");
  EXPECT_EQ(zerlin.size, 2u);
  ASSERT_EQ(zerlin.parts.size(), 1u);
  EXPECT_EQ(zerlin.parts[0].path, "/z");
  EXPECT_EQ(read->games.at("movask").version, "3.0.0");
  EXPECT_EQ(read->launcher.version, "1.2.3");
}

TEST(ManifestReader, DescriptionsNameTheRecord) {
  auto envelope = read_manifest_envelope("1");
  ASSERT_FALSE(envelope.ok());
  EXPECT_NE(envelope.error().find("struct ManifestEnvelope"), std::string::npos)
      << envelope.error();

  // Two elements are given, and the message must state the number needed, 3. The descriptor below
  // is the opposite case, with five elements given where 4 are needed.
  auto manifest = read_manifest("[1," + descriptor_json + "]");
  ASSERT_FALSE(manifest.ok());
  EXPECT_NE(manifest.error().find("struct Manifest with 3 elements"), std::string::npos)
      << manifest.error();

  auto descriptor = read_package_descriptor(R"(["1",1,"a",[],5])");
  ASSERT_FALSE(descriptor.ok());
  EXPECT_NE(descriptor.error().find("struct PackageDescriptor with 4 elements"), std::string::npos)
      << descriptor.error();

  auto part = read_package_parts("[true]");
  ASSERT_FALSE(part.ok());
  EXPECT_NE(part.error().find("struct PackagePart"), std::string::npos) << part.error();

  auto duplicate = read_manifest_envelope(R"({"payload":"a","payload":"b","signature":"c"})");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_NE(duplicate.error().find("payload"), std::string::npos) << duplicate.error();

  // Broken syntax only has to produce some message; its wording is left open.
  auto syntax = read_manifest_envelope("{");
  ASSERT_FALSE(syntax.ok());
  EXPECT_FALSE(syntax.error().empty());
}

TEST(ManifestReader, DeeplyNestedSkippedMemberReads) {
  // A skip that recursed once per level could run out of stack at 100000 levels, so a regression
  // may show up as a crash rather than a failed expectation.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto read = read_manifest_envelope(R"({"payload":"a","x":)" + deep + R"(,"signature":"b"})");
  EXPECT_TRUE(read.ok()) << read.error();
}

TEST(ManifestReader, CloneStaysIntactWhenTheSourceIsReplaced) {
  auto manifest = read_manifest(manifest_with("1", R"({"zerlin":)" + descriptor_json + "}"));
  ASSERT_TRUE(manifest.ok());
  // Held on the heap so that the source can be both overwritten and freed before the copy is
  // examined.
  auto cached = std::make_unique<Manifest>(std::move(manifest.value()));
  // The clone must own its texts and its parts. If it shared storage with the cached manifest, the
  // comparisons after the reset would read freed memory.
  PackageDescriptor copy = clone_package_descriptor(cached->games.at("zerlin"));
  *cached = Manifest{};
  cached.reset();
  EXPECT_EQ(copy.version, "1.2.3");
  EXPECT_EQ(copy.size, 10u);
  EXPECT_EQ(copy.sha256, "ab");
  ASSERT_EQ(copy.parts.size(), 1u);
  EXPECT_EQ(copy.parts[0].path, "/p/1");
  EXPECT_EQ(copy.parts[0].size, 10u);
  EXPECT_EQ(copy.parts[0].sha256, "cd");
}

}  // namespace
}  // namespace velmora
