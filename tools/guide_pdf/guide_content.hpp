#pragma once

// What the streaming guide says, page by page. The drawing program lays it
// out; nothing here knows about points or colours.

#include <array>
#include <vector>

namespace guide {

enum class BlockKind {
  paragraph,  // body text
  bullet,     // one item of a list with a bullet
  numbered,   // one item of a numbered list (numbered in order within the section)
};

// Body texts are Pango markup (only <b> is used); headings are plain text.
struct Block {
  BlockKind kind;
  const char* markup;
};

struct Section {
  int number;
  const char* heading;
  std::vector<Block> body;
};

struct Link {
  const char* label;
  const char* uri;
};

struct Page {
  const char* group_heading;  // nullptr on the title page
  std::vector<Section> sections;
};

struct TitleBlock {
  std::array<const char*, 2> title_lines;
  const char* games_line;
  const char* subtitle;
};

struct Sources {
  const char* heading;
  std::array<Link, 3> links;
  const char* closing_note;
};

extern const char* const kProductName;    // the header's name, in capitals
extern const char* const kFooterName;     // the footer's name
extern const char* const kDocumentTitle;  // the document information's title
extern const char* const kEditionDate;    // ISO 8601, the creation date of every build

extern const TitleBlock kTitle;
extern const std::vector<Page> kPages;  // six pages; the first is the title page
extern const Sources kSources;          // after the last section of the last page

}  // namespace guide
