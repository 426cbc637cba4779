// What a view in the work area shows, as numbered lines: each source says how
// many lines it has and composes line N into the cells of one row of the work
// area. The Fields view's source reads a record's laid-out lines (Fields or
// line layout, screen/field_lines.h); the raw and hex sources read the record's
// bytes as read. One drawing serves them all, with one scroll: the line at the
// top of the work area and whether lines remain below it. The scroll keys, the
// resize and the page keys work on the source shown, whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "platform/colour_roles.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "screen/field_lines.h"

namespace vellumin {

// Where a view stands in its lines.
struct ViewScroll {
    int top = 0;        // display lines skipped above row 2
    bool more = false;  // while lines remain below the work area
};

class ViewLines {
public:
    virtual ~ViewLines() = default;
    virtual int line_count() const = 0;
    // Line n (0 <= n < line_count()) into cells: as many as the work area is
    // wide, blanks in the view's colours when called. What would pass their
    // end is left out.
    virtual void compose(int n, std::vector<Cell>& cells) const = 0;
};

// A record's laid-out lines, cell for cell.
class FieldsViewLines final : public ViewLines {
public:
    explicit FieldsViewLines(const FieldLines& lines) : lines_(lines) {}
    int line_count() const override { return lines_.line_count(); }
    void compose(int n, std::vector<Cell>& cells) const override;

private:
    const FieldLines& lines_;
};

// Lines of text (code page 866 bytes) above another source's lines, in a
// colour role of their own, each cut into lines as wide as the work area;
// they scroll with the lines below them.
class HeadedViewLines final : public ViewLines {
public:
    HeadedViewLines(const std::string& head, ColourRole role, int line_width, std::unique_ptr<ViewLines> below);
    int line_count() const override { return static_cast<int>(head_.size()) + below_->line_count(); }
    void compose(int n, std::vector<Cell>& cells) const override;

private:
    std::vector<std::string> head_;
    std::uint8_t attribute_;
    std::unique_ptr<ViewLines> below_;
};

// The raw view: line i holds bytes w i to w i + w - 1 of the image, w the line
// width, each byte its code page 866 glyph, unconverted. The zero byte after
// the image, or one inside it, ends the text. A record without an image has no
// lines.
class RawViewLines final : public ViewLines {
public:
    RawViewLines(const MarcRecord& record, int line_width);
    int line_count() const override { return static_cast<int>(starts_.size()); }
    void compose(int n, std::vector<Cell>& cells) const override;

private:
    struct Span {
        std::size_t first, count;
    };
    const std::uint8_t* bytes_;
    std::vector<Span> starts_;
};

// The hex form of the raw view (screen/hex_view.h): a line is an offset, the
// bytes in hex and their glyphs; the byte mark (-1: none) is marked in both.
class HexViewLines final : public ViewLines {
public:
    HexViewLines(const MarcRecord& record, std::int64_t mark, int line_width);
    int line_count() const override;
    void compose(int n, std::vector<Cell>& cells) const override;

private:
    const std::uint8_t* bytes_;
    std::int64_t size_;
    std::int64_t mark_;
    int bytes_per_line_;
    int offset_digits_;
};

// Draws the work area from scroll.top's line of lines on (rows past the last
// line blank) and sets scroll.more; leaves the views' colours in force and
// the text position after the work area's last cell.
void show_view(Platform& platform, const ViewLines& lines, ViewScroll& scroll);

// The largest top of a scroll that keeps the last line in reach on a work area
// of rows rows: never more than the lines below a full work area.
int most_scroll(const ViewLines& lines, int rows);

}  // namespace vellumin
