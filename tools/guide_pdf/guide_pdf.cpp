// Build step: draws the streaming guide as a six-page A4 PDF 1.4.
//
//   guide_pdf <output.pdf>
//
// The launcher carries the resulting bytes as they are, so the output must be
// the same on every build: the creation date is fixed and only the two faces
// of Liberation Sans can be used. The build fails when a page's text runs into
// its footer or a character has no glyph, rather than shipping a broken page.

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "guide_content.hpp"
#include "guide_fonts.hpp"

namespace guide {
namespace {

// A4 portrait, in points.
constexpr double kPageWidth = 595.28;
// Cairo's y axis starts at the top edge and grows downward, so footer positions are written as
// distances subtracted from this height.
constexpr double kPageHeight = 841.89;
constexpr double kMarginX = 45.0;
constexpr double kContentWidth = kPageWidth - 2 * kMarginX;

constexpr double kLogoWidth = 31.0;
constexpr double kLogoHeight = kLogoWidth * 1207.0 / 1303.0;  // the mark's proportions
constexpr double kLogoTop = 32.0;

// Works out to 781.89 pt from the top. The body limit below it is 765.89, which leaves 16 pt of
// clear space above the rule.
constexpr double kFooterRuleY = kPageHeight - 60.0;
constexpr double kFooterBaseline = kPageHeight - 45.0;  // on the bottom margin
constexpr double kContentBottom = kFooterRuleY - 16.0;  // nothing may be drawn below this

// The number square is 20 pt wide, which leaves a 10 pt gap before the text.
constexpr double kSectionIndent = 30.0;  // headings and body text start after the number square
constexpr double kBodySize = 10.2;
constexpr double kBodyLineHeight = 15.1;
// Printed as the total in the footers before the pages have been counted, and used to pick the
// page that gets the sources. It must agree with the length of kPages; draw_guide checks this
// after the loop.
constexpr int kPageCount = 6;

struct Rgb {
  double r, g, b;
};

// Scales 0xRRGGBB channels to cairo's 0 to 1 range: 0x7C3AED gives 124/255, 58/255 and 237/255,
// about 0.49, 0.23 and 0.93.
constexpr Rgb hex(unsigned value) {
  return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

constexpr Rgb kText = hex(0x202330);
constexpr Rgb kSecondary = hex(0x616779);
constexpr Rgb kAccent = hex(0x7C3AED);
constexpr Rgb kAccentLight = hex(0xA855F7);
constexpr Rgb kFooterRule = hex(0xE5E2ED);
constexpr Rgb kWhite = hex(0xFFFFFF);

// Both size and line_height are in points. The line height is the full pitch from one line to the
// next and replaces the font's own spacing.
struct TextStyle {
  double size;
  bool bold;
  Rgb colour;
  double line_height;
};

// PangoLayout is a GObject, so releasing it means dropping a reference rather than calling delete.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

// Draws on a borrowed cairo context and Pango context, which must both outlive it. Text and rules
// record how far down the page they reach, and problems clear ok_ without stopping the drawing, so
// one run can report several of them. Nothing sets ok_ back to true.
class Canvas {
 public:
  Canvas(cairo_t* cr, PangoContext* context) : cr_(cr), context_(context) {}

  bool ok() const { return ok_; }
  int page() const { return page_; }

  void set_colour(Rgb c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
  cairo_t* cr() { return cr_; }

  // Lays out Pango markup in a column `width` wide whose first line box starts
  // at `top`; every line box is style.line_height high. Returns the height.
  double text(const std::string& markup, double x, double top, double width, const TextStyle& style,
              const char* link_uri = nullptr) {
    LayoutPtr layout = make_layout(markup, width, style);
    // make_layout has already reported the failure; a height of 0 lets the caller carry on with
    // its layout.
    if (!layout) return 0;
    set_colour(style.colour);
    const double baseline_offset = baseline_in_line_box(style);
    const int lines = pango_layout_get_line_count(layout.get());
    // The link tag encloses the whole loop, so a label that wraps stays one link. The URI is put
    // between single quotes in the attribute string, so it must not contain an unescaped one.
    if (link_uri != nullptr) {
      std::string attributes = std::string("uri='") + link_uri + "'";
      cairo_tag_begin(cr_, CAIRO_TAG_LINK, attributes.c_str());
    }
    // Lines are placed one by one to keep the pitch exact: with a line height of 15.1, the third
    // baseline lies 30.2 below the first, whatever spacing the font suggests.
    for (int i = 0; i < lines; ++i) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), i);
      cairo_move_to(cr_, x, top + i * style.line_height + baseline_offset);
      pango_cairo_show_layout_line(cr_, line);
    }
    if (link_uri != nullptr) cairo_tag_end(cr_, CAIRO_TAG_LINK);
    const double height = lines * style.line_height;
    // Counts the full line box, not the ink, so a last line without descenders takes as much room
    // as one with them.
    note_bottom(top + height);
    return height;
  }

  // The width of one line of plain text.
  double text_width(const std::string& markup, const TextStyle& style) {
    // A width of -1 leaves the layout unwrapped. The text still passes through the markup parser,
    // so special characters must be escaped here as well.
    LayoutPtr layout = make_layout(markup, -1, style);
    if (!layout) return 0;
    PangoRectangle logical;
    // The logical rectangle covers the advance widths rather than the inked area, which is what
    // alignment needs. It comes in Pango units, hence the division.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
  }

  // Here y is the middle of the line: a rule 2 thick at y = 134 covers 133 to 135.
  void rule(double y, double x0, double x1, double thickness, Rgb colour) {
    set_colour(colour);
    cairo_rectangle(cr_, x0, y - thickness / 2, x1 - x0, thickness);
    cairo_fill(cr_);
    note_bottom(y + thickness / 2);
  }

  // Adds the path and leaves filling to the caller; it does not count towards the page's bottom.
  // The new sub-path keeps cairo from joining the first arc to an earlier current point, and the
  // arcs run clockwise from the top right corner, with cairo drawing the straight sides between
  // them.
  void rounded_rectangle(double x, double y, double w, double h, double radius) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr_);
  }

  // Must come before anything is drawn on the page, so that the previous page's depth is not held
  // against this one. The ok_ flag carries over.
  void begin_page(int number) {
    page_ = number;
    bottom_ = 0;
  }

  // Fails the build when the body of the page reached into the footer.
  void check_body_fits() {
    // The footer's own text lies below this limit, so the check has to run before draw_footer.
    if (bottom_ > kContentBottom) {
      std::fprintf(stderr, "guide_pdf: page %d runs %.1f pt into its footer\n", page_,
                   bottom_ - kContentBottom);
      ok_ = false;
    }
  }

  void fail(const std::string& message) {
    std::fprintf(stderr, "guide_pdf: page %d: %s\n", page_, message.c_str());
    ok_ = false;
  }

 private:
  // Turns markup into a styled layout, wrapped when width is positive. Bad markup yields null,
  // while a missing glyph still yields a usable layout; both clear ok_ through fail.
  LayoutPtr make_layout(const std::string& markup, double width, const TextStyle& style) {
    PangoAttrList* attributes = nullptr;
    char* plain = nullptr;
    GError* error = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, &attributes, &plain, nullptr, &error)) {
      fail("bad markup (" + std::string(error->message) + "): " + markup);
      g_error_free(error);
      return nullptr;
    }
    LayoutPtr layout(pango_layout_new(context_));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFamily);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is taken in device units, which are points on a PDF surface. A plain size
    // would be scaled by the font map's resolution and come out different.
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), plain, -1);
    // The layout takes its own reference to the attributes and its own copy of the text, so both
    // parser results are released here.
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
    g_free(plain);
    if (width > 0) {
      pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
      // Lines break between words only; a single word wider than the column runs past its edge.
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
    }
    // Needs the text, font and attributes in place, since the count depends on the fonts the
    // layout resolves to.
    if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0) {
      fail("a character has no glyph in " + std::string(kFamily) + ": " + markup);
    }
    return layout;
  }

  // Where the baseline sits in a line box: the font's ascent plus half of the
  // box's spare height, so that the text is centred in its line.
  double baseline_in_line_box(const TextStyle& style) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFamily);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    PangoFontMetrics* metrics = pango_context_get_metrics(context_, font, nullptr);
    pango_font_description_free(font);
    const double ascent = static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    const double descent =
        static_cast<double>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    // With an ascent of 9, a descent of 2 and a box of 15, the spare height is 4 and the baseline
    // lies 2 + 9 = 11 below the top. A box smaller than the font gives a negative share and moves
    // the text up.
    return (style.line_height - ascent - descent) / 2 + ascent;
  }

  void note_bottom(double y) {
    if (y > bottom_) bottom_ = y;
  }

  cairo_t* cr_;
  PangoContext* context_;
  int page_ = 0;
  double bottom_ = 0;
  bool ok_ = true;
};

// Needed for plain strings because Canvas::text parses markup: a bare "&" would otherwise be a
// parse error. Section bodies skip this, being markup already.
std::string escaped(const char* text) {
  char* escaped_text = g_markup_escape_text(text, -1);
  std::string result(escaped_text);
  g_free(escaped_text);
  return result;
}

// The product's mark, drawn in vector: a violet tile with a white V.
void draw_logo_mark(Canvas& canvas, double x, double y) {
  cairo_t* cr = canvas.cr();
  const double w = kLogoWidth;
  const double h = kLogoHeight;
  // The gradient runs diagonally, from the accent at the top left corner to the lighter violet at
  // the bottom right.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x, y, x + w, y + h);
  cairo_pattern_add_color_stop_rgb(gradient, 0, kAccent.r, kAccent.g, kAccent.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, kAccentLight.r, kAccentLight.g, kAccentLight.b);
  canvas.rounded_rectangle(x, y, w, h, w * 0.24);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  canvas.set_colour(kWhite);
  cairo_set_line_width(cr, w * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Points are fractions of the tile, so the mark scales with kLogoWidth. The arms start at 0.30
  // of the height and meet at 0.73.
  cairo_move_to(cr, x + 0.27 * w, y + 0.30 * h);
  cairo_line_to(cr, x + 0.50 * w, y + 0.73 * h);
  cairo_line_to(cr, x + 0.73 * w, y + 0.30 * h);
  cairo_stroke(cr);

  // A small lilac spark above the V's point.
  const Rgb spark = hex(0xE9D5FF);
  canvas.set_colour(spark);
  const double cx = x + 0.50 * w;
  const double cy = y + 0.29 * h;
  const double r = w * 0.075;
  // A diamond whose corners lie r from its centre, about 2.3 pt at the present logo width.
  cairo_move_to(cr, cx, cy - r);
  cairo_line_to(cr, cx + r, cy);
  cairo_line_to(cr, cx, cy + r);
  cairo_line_to(cr, cx - r, cy);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void draw_header(Canvas& canvas) {
  draw_logo_mark(canvas, kMarginX, kLogoTop);
  // Using the logo's height as the line height centres the name vertically beside the mark.
  const TextStyle name{12, true, kText, kLogoHeight};
  canvas.text(escaped(kProductName), kMarginX + kLogoWidth + 10, kLogoTop,
              kContentWidth - kLogoWidth - 10, name);
}

void draw_footer(Canvas& canvas) {
  canvas.rule(kFooterRuleY, kMarginX, kPageWidth - kMarginX, 0.6, kFooterRule);
  const TextStyle small{8, false, kSecondary, 10};
  // Line boxes are placed by their top: this one puts the baseline on the margin.
  const double top = kFooterBaseline - 7.8;
  canvas.text(escaped(kFooterName), kMarginX, top, kContentWidth, small);
  const std::string number = std::to_string(canvas.page()) + " / " + std::to_string(kPageCount);
  // Right alignment is done by measuring first and starting that far left of the margin. The extra
  // point of column width keeps rounding from wrapping the number.
  const double width = canvas.text_width(number, small);
  canvas.text(number, kPageWidth - kMarginX - width, top, width + 1, small);
}

// Takes the top position and returns where the next block starts. From y = 100, with no line
// wrapping, the two title lines end at 160, the games line at 183.1 and the subtitle at 204.1; the
// rule lies at 218.1 and the sections begin at 240.1.
double draw_title_block(Canvas& canvas, double y) {
  const TextStyle title{25, true, kText, 30};
  for (const char* line : kTitle.title_lines) {
    y += canvas.text(escaped(line), kMarginX, y, kContentWidth, title);
  }
  y += 8;
  const TextStyle games{10.2, true, kSecondary, 15.1};
  y += canvas.text(escaped(kTitle.games_line), kMarginX, y, kContentWidth, games);
  y += 4;
  const TextStyle subtitle{12, false, kSecondary, 17};
  y += canvas.text(escaped(kTitle.subtitle), kMarginX, y, kContentWidth, subtitle);
  y += 14;
  canvas.rule(y, kMarginX, kPageWidth - kMarginX, 2, kAccent);
  return y + 22;
}

// From y = 100, a one-line heading ends at 126, the rule lies at 134 and the sections begin at
// 156.
double draw_group_heading(Canvas& canvas, const char* heading, double y) {
  const TextStyle group{20, true, kText, 26};
  y += canvas.text(escaped(heading), kMarginX, y, kContentWidth, group);
  y += 8;
  canvas.rule(y, kMarginX, kPageWidth - kMarginX, 2, kAccent);
  return y + 22;
}

double draw_section(Canvas& canvas, const Section& section, double y) {
  constexpr double square = 20;
  cairo_t* cr = canvas.cr();
  canvas.set_colour(kAccent);
  canvas.rounded_rectangle(kMarginX, y, square, square, 4.5);
  cairo_fill(cr);
  const TextStyle number{10, true, kWhite, square};
  const std::string digits = std::to_string(section.number);
  // The digits are centred by their measured width; a line height equal to the square centres them
  // vertically.
  const double digits_width = canvas.text_width(digits, number);
  canvas.text(digits, kMarginX + (square - digits_width) / 2, y, square, number);

  const double x = kMarginX + kSectionIndent;
  const double width = kPageWidth - kMarginX - x;
  const TextStyle heading{12, true, kText, square};
  // Shares its top and line height with the number, so the two baselines agree. A heading that
  // wraps pushes the body down by another 20 per line.
  y += canvas.text(escaped(section.heading), x, y, width, heading);
  y += 6;

  const TextStyle body{kBodySize, false, kText, kBodyLineHeight};
  const TextStyle marker{kBodySize, true, kAccent, kBodyLineHeight};
  int item = 0;
  // Starting as a paragraph means a list that opens the section is not pulled up towards the
  // heading.
  BlockKind previous = BlockKind::paragraph;
  for (const Block& block : section.body) {
    // List items sit close together; a paragraph after a list gets its gap back.
    const bool list = block.kind != BlockKind::paragraph;
    // Blocks are followed by a gap of 5; taking back 3 leaves 2 between neighbouring items of the
    // same kind. A bullet after a numbered item keeps the full 5.
    if (list && previous == block.kind) y -= 3;
    switch (block.kind) {
      case BlockKind::paragraph:
        y += canvas.text(block.markup, x, y, width, body);
        break;
      case BlockKind::bullet:
        // The marker's height is ignored: y advances by the item's text alone, so both start on
        // the same line.
        canvas.text("\u2022", x + 2, y, 10, marker);
        y += canvas.text(block.markup, x + 14, y, width - 14, body);
        break;
      case BlockKind::numbered:
        // The counter belongs to the section, so a paragraph between two numbered items does not
        // restart it.
        canvas.text(std::to_string(++item) + ".", x, y, 16, marker);
        y += canvas.text(block.markup, x + 16, y, width - 16, body);
        break;
    }
    y += 5;
    previous = block.kind;
  }
  return y + 12;
}

double draw_sources(Canvas& canvas, double y) {
  y += 4;
  const TextStyle heading{12, true, kText, 18};
  y += canvas.text(escaped(kSources.heading), kMarginX, y, kContentWidth, heading);
  y += 2;
  const TextStyle link{kBodySize, true, kAccent, 17};
  for (const Link& entry : kSources.links) {
    // The label is escaped for the markup parser, while the URI goes to the link tag as it stands.
    y += canvas.text(escaped(entry.label), kMarginX, y, kContentWidth, link, entry.uri);
  }
  y += 8;
  const TextStyle note{8.5, false, kSecondary, 12};
  y += canvas.text(escaped(kSources.closing_note), kMarginX, y, kContentWidth, note);
  return y;
}

bool draw_guide(cairo_surface_t* surface, PangoFontMap* font_map) {
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_font_map_create_context(font_map);
  // Outlines for print: no hinting, and glyph positions kept as the font
  // gives them rather than rounded to whole device pixels.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  // Brings the Pango context in line with the cairo context's target and transformation, so it
  // comes after the options are set and before any layout is made.
  pango_cairo_update_context(cr, context);

  Canvas canvas(cr, context);
  int number = 0;
  for (const Page& page : kPages) {
    canvas.begin_page(++number);
    draw_header(canvas);
    double y = 100;
    y = page.group_heading == nullptr ? draw_title_block(canvas, y)
                                      : draw_group_heading(canvas, page.group_heading, y);
    // Each section returns the top of the next; nothing flows to another page, so a page that is
    // too long is caught by the check below.
    for (const Section& section : page.sections) y = draw_section(canvas, section, y);
    if (number == kPageCount) draw_sources(canvas, y);
    canvas.check_body_fits();
    draw_footer(canvas);
    // Emits the finished page and leaves a blank one for the next round.
    cairo_show_page(cr);
  }
  // A mismatch would leave wrong totals in the footers, and with fewer pages the sources would
  // never be drawn.
  if (number != kPageCount) {
    std::fprintf(stderr, "guide_pdf: the guide has %d pages, not %d\n", number, kPageCount);
    canvas.fail("wrong page count");
  }

  g_object_unref(context);
  // Cairo keeps the first error and ignores later drawing, so one look at the status covers all
  // pages. It must be read before the context is destroyed.
  const bool drawn = canvas.ok() && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    std::fprintf(stderr, "guide_pdf: %s\n", cairo_status_to_string(cairo_status(cr)));
  cairo_destroy(cr);
  return drawn;
}

}  // namespace
}  // namespace guide

// Exits with 2 for wrong usage, 1 for any reported failure and 0 once the guide is in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: guide_pdf <output.pdf>\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  // Written beside the output and moved over it once complete, so that a failed
  // run never leaves a half-written guide that the build would take as current.
  std::filesystem::path partial = output;
  // Appends to the whole name, giving "guide.pdf.part" for "guide.pdf". Staying in the same folder
  // lets the final rename work without crossing file systems.
  partial += ".part";

  guide::FontFiles fonts;
  if (!guide::find_font_files(fonts)) return 1;
  PangoFontMap* font_map = guide::private_font_map(fonts);
  if (font_map == nullptr) return 1;

  cairo_surface_t* surface =
      cairo_pdf_surface_create(partial.c_str(), guide::kPageWidth, guide::kPageHeight);
  // Has to be set before the first drawing operation, since it decides which PDF features cairo
  // may write.
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, guide::kDocumentTitle);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, guide::kFooterName);
  // Without this, cairo would stamp the current time and two builds would differ.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, guide::kEditionDate);

  bool ok = guide::draw_guide(surface, font_map);
  // Finishing writes the rest of the PDF, so write errors can appear here, after draw_guide has
  // reported success. That is why the surface's status is checked again.
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "guide_pdf: %s\n", cairo_status_to_string(cairo_surface_status(surface)));
    ok = false;
  }
  cairo_surface_destroy(surface);
  g_object_unref(font_map);

  std::error_code error;
  // Replaces an existing guide. After a failed drawing this is skipped, so the previous output
  // stays untouched and error remains clear.
  if (ok) std::filesystem::rename(partial, output, error);
  if (!ok || error) {
    if (error) std::fprintf(stderr, "guide_pdf: %s: %s\n", output.c_str(), error.message().c_str());
    // Reuses error, so the rename's message has to be printed first. Whether the removal works
    // does not change the exit code.
    std::filesystem::remove(partial, error);
    return 1;
  }
  return 0;
}
