// One PNG with a grid of thumbnails, each labelled with its time and a key
// mark, drawn and written by cairo.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/media_entry.h"
#include "host/output/output_file.h"
#include "host/output/picture_sink.h"
#include "host/output/png_writer.h"
#include "host/output/rgb_converter.h"

namespace {

constexpr int kLabelHeight = 20;
constexpr double kFontSize = 12;
// Also the margin around the sheet: 6 columns of 192 make it 6 + 6 * (192 + 6) = 1194 wide.
constexpr int kGap = 6;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct Thumbnail {
    Surface image;
    std::string label;
};

// h:mm:ss.mmm, -h:mm:ss.mmm before the origin
std::string TimeText(int64_t time) {
    // Times are in 100 ns units. The sign is taken off first, so that no remainder below is
    // negative: -15000000 gives 1500 ms and prints -0:00:01.500.
    const int64_t milliseconds = (time < 0 ? -time : time) / 10000;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld:%02d:%02d.%03d", time < 0 ? "-" : "",
                  static_cast<long long>(milliseconds / 3600000), int(milliseconds / 60000 % 60),
                  int(milliseconds / 1000 % 60), int(milliseconds % 1000));
    return text;
}

// Add scales the pictures it keeps into thumbnails held in memory; Finish lays them out on one
// surface and encodes that into the file; Commit comes last. Open has to succeed before Finish,
// which writes to the file's stream.
class ContactSheetSink : public PictureSink {
public:
    ContactSheetSink(const PictureFormat& format, const SheetLayout& layout) : format(format), layout(layout) {}

    bool Open(const std::string& path, std::string* error) { return file.Open(path, error); }

    bool Add(const DecodedFrame& frame, int64_t index, std::string* error) override {
        // A picture passed over is no failure. With stride 2, pictures 0, 2 and 4 are kept.
        if (index % stride != 0) return true;
        const int width = layout.thumbnailWidth;
        // The thumbnail has the picture's display shape.
        int64_t across = frame.width, down = frame.height;
        // Without a known sample aspect the pixels count as square. 720x576 at 16:15 gives 11520
        // by 8640, so a width of 192 gets a height of 8640 * 192 / 11520 = 144.
        if (format.sampleAspect.numerator > 0) {
            across *= format.sampleAspect.numerator;
            down *= format.sampleAspect.denominator;
        }
        // Multiplying before dividing loses only the last fraction. A very wide picture still gets
        // one row, and a width of 0 does not divide.
        const int height = across > 0 ? int(std::max<int64_t>(1, down * width / across)) : 1;
        Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        cairo_surface_flush(image.get());
        if (!converter.Convert(frame, width, height, cairo_image_surface_get_data(image.get()),
                               cairo_image_surface_get_stride(image.get()))) {
            *error = "cannot scale a picture for the contact sheet";
            return false;
        }
        cairo_surface_mark_dirty(image.get());
        char label[64];
        // A negative time means the picture has none. One before the origin has a time, shown with
        // a minus sign. Picture 12, a key frame half a second in, reads "#12  0:00:00.500  KEY".
        std::snprintf(label, sizeof label, "#%lld  %s%s", static_cast<long long>(index),
                      frame.presentationTime >= 0 ? TimeText(frame.presentationTime - layout.origin).c_str()
                                                  : "no time",
                      frame.keyFrame ? "  KEY" : "");
        thumbnails.push_back({std::move(image), label});
        // A 6x8 sheet holds 48: the 49th thumbnail triggers Thin, which leaves 25.
        if (int64_t(thumbnails.size()) > int64_t(layout.columns) * layout.rows) Thin();
        return true;
    }

    bool Finish(std::string* error) override {
        // Past this check columns is at least 1 for a layout of at least one column, so the
        // divisions by it below hold.
        if (thumbnails.empty()) {
            *error = "no pictures for the contact sheet";
            return false;
        }
        int cellHeight = 0;
        for (const Thumbnail& t : thumbnails) {
            cellHeight = std::max(cellHeight, cairo_image_surface_get_height(t.image.get()));
        }
        cellHeight += kLabelHeight;
        // A short run narrows the sheet: 4 thumbnails in a 6-column layout make 4 columns. Rows
        // round up, so 25 in 6 columns take (25 + 5) / 6 = 5.
        const int columns = std::min<int>(layout.columns, int(thumbnails.size()));
        const int rows = (int(thumbnails.size()) + columns - 1) / columns;
        Surface sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                 kGap + columns * (layout.thumbnailWidth + kGap),
                                                 kGap + rows * (cellHeight + kGap)));
        // Cairo returns a surface in an error state, not null, when it cannot make one, so the
        // status is what tells.
        if (cairo_surface_status(sheet.get()) != CAIRO_STATUS_SUCCESS) {
            *error = "cannot make a contact sheet that large";
            return false;
        }
        cairo_t* cr = cairo_create(sheet.get());
        cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
        cairo_paint(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        for (size_t i = 0; i < thumbnails.size(); ++i) {
            const int x = kGap + int(i % columns) * (layout.thumbnailWidth + kGap);
            const int y = kGap + int(i / columns) * (cellHeight + kGap);
            cairo_set_source_surface(cr, thumbnails[i].image.get(), x, y);
            cairo_paint(cr);
            // The thumbnail is still the source here; without a new colour the label would be
            // painted with its pixels.
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            // A label wider than a narrow thumbnail is set smaller.
            cairo_set_font_size(cr, kFontSize);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, thumbnails[i].label.c_str(), &extents);
            const double room = layout.thumbnailWidth - 4;
            // Shrinks the font by the ratio of room to measured width: a label 240 wide on a 192
            // thumbnail has room for 188 and gets 12 * 188 / 240 = 9.4.
            if (extents.x_advance > room) cairo_set_font_size(cr, kFontSize * room / extents.x_advance);
            cairo_move_to(cr, x + 2, y + cellHeight - 6);
            cairo_show_text(cr, thumbnails[i].label.c_str());
        }
        cairo_destroy(cr);
        ReleaseFontCaches();
        cairo_surface_flush(sheet.get());
        const int failure = WritePng(file.Stream(), cairo_image_surface_get_width(sheet.get()),
                                     cairo_image_surface_get_height(sheet.get()),
                                     cairo_image_surface_get_data(sheet.get()),
                                     cairo_image_surface_get_stride(sheet.get()),
                                     PixelLayout::kBgrx32);
        if (failure != 0) {
            *error = std::string("cannot encode the contact sheet: ") + std::strerror(failure);
            return false;
        }
        return file.Close(error);
    }

    bool Commit(std::string* error) override { return file.Commit(error); }

private:
    // The sheet is drawn once, at the end: hand cairo's and fontconfig's
    // caches back, so that leak checkers see a clean exit.
    static void ReleaseFontCaches() {
        cairo_debug_reset_static_data();
        FcFini();
    }

    // Keeps every other thumbnail and takes half as many from now on, so
    // the sheet spans the whole stream in bounded memory.
    void Thin() {
        // Given indices that run from 0 without gaps, thumbnail i shows picture i * stride.
        // Keeping the even positions and doubling stride together preserves that: 0 to 48 becomes
        // 0, 2, ... 48, and Add next takes 50.
        std::vector<Thumbnail> kept;
        for (size_t i = 0; i < thumbnails.size(); i += 2) kept.push_back(std::move(thumbnails[i]));
        thumbnails = std::move(kept);
        stride *= 2;
    }

    PictureFormat format;
    SheetLayout layout;
    OutputFile file;
    // Has to match the CAIRO_FORMAT_RGB24 surfaces whose pixels Add lets it fill.
    RgbConverter converter{RgbConverter::Layout::kCairoRgb24};
    std::vector<Thumbnail> thumbnails;
    int64_t stride = 1;
};

}  // namespace

std::unique_ptr<PictureSink> MediaMakeContactSheetSink(const std::string& path,
                                                       const PictureFormat& format,
                                                       const SheetLayout& layout, std::string* error) {
    std::unique_ptr<ContactSheetSink> sink(new ContactSheetSink(format, layout));
    if (!sink->Open(path, error)) return nullptr;
    return sink;
}
