#include "main/manual_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The text split at CR LF; the final CR LF ends the last line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

TEST(ManualText, IsUtf8WithoutByteOrderMark) {
  const std::string text(manual_text());
  ASSERT_GE(text.size(), 3u);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  // The strict serialiser refuses any byte sequence that is not UTF-8.
  EXPECT_NO_THROW((void)nlohmann::json(text).dump());
}

TEST(ManualText, EveryLineEndsWithCarriageReturnAndLineFeed) {
  const std::string_view text = manual_text();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
}

TEST(ManualText, TitleThenSectionsSeparatedByOneBlankLine) {
  const std::vector<std::string> lines = lines_of(manual_text());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "VELMORA GAMES");
  EXPECT_EQ(lines[1], "");

  std::vector<std::string> headings;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    ASSERT_FALSE(lines[i].empty() && lines[i - 1].empty()) << "two blank lines before line " << i;
    if (lines[i - 1].empty()) headings.push_back(lines[i]);
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"DOWNLOADS E ATUALIZAÇÕES", "TRANSMISSÃO"}));
  EXPECT_FALSE(lines.back().empty());
}

TEST(ManualText, CarriesTheSentencesUsersLookFor) {
  const std::string text(manual_text());
  for (const char* sentence : {
           "Os jogos baixados ficam em %APPDATA%\\Velmora Games Launcher\\games.\r\n",
           "As atualizações do launcher ficam em %APPDATA%\\Velmora Games Launcher\\launcher.\r\n",
           "\"Verificar atualizações\"",
           "\"Atualizar\"",
           "TikTok LIVE Studio",
       }) {
    EXPECT_NE(text.find(sentence), std::string::npos) << sentence;
  }
}

}  // namespace
}  // namespace velmora
