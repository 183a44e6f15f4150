// Data sets as objects: copying a set to the clipboard and pasting the clipboard
// into one, loading a single record of an XDF file, and data sets as image files
// (their two-dimensional arrays exported as bitmaps, image files imported as Z).
#include "shell/client/dset_files.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/errors/any_error.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/bitmap_arrays.h"
#include "datafiles/dialogs/import_files.h"
#include "datafiles/file_errors.h"
#include "datafiles/text_format.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/raw_file.h"
#include "platform/base/clipboard.h"
#include "platform/qt/system_clipboard.h"
#include "platform/qt/message_box.h"
#include "shell/client/dset_commands.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/client/client_layers.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace win;

namespace {

constexpr const char* kNoSuitableFormat = "Kein geeignetes Datenformat!";
constexpr const char* kWrongObjectType =
    "Objekte dieses Typs können nicht in Datensätze geladen werden!";
constexpr const char* kBadObjectIndex = "Ungültiger Objektindex!";
constexpr const char* kImageTitle = "Bitmap-Grafik importieren (*.bmp, *.png, *.jpg, *.tif, *.avi)";
// The choices of the image import's target format, the last one opening the file
// in an image window instead.
constexpr const char* kImageFormats = "24-Bit RGB (8 Bit pro Farbkanal)|48-Bit RGB (16 Bit pro "
                                      "Farbkanal)|Graustufen aus gewichtetem Mittel (8 Bit + "
                                      "Nachkommastellen)|Graustufen aus Mittelwert (8 Bit + "
                                      "Nachkommastellen)|In einem Bildbearbeitungsfenster öffnen";
// Lacks the weighted-grey entry, so the window choice sits at position 3 here and at position 4 in
// the longer list. ImportImageFile maps positions to modes by a table, so a change of order or
// number in either list has to be made there too.
constexpr const char* kImageFormatsOneChannel =
    "24-Bit RGB (8 Bit pro Farbkanal)|48-Bit RGB (16 Bit pro Farbkanal)|Graustufen aus "
    "Mittelwert (8 Bit + Nachkommastellen)|In einem Bildbearbeitungsfenster öffnen";
// Negative, so it cannot coincide with a mode taken from the two low flag bits (0 to 3).
// ImportImageFile tests for it before any conversion starts.
constexpr int32_t kOpenInImageWindow = -1;
// The save modes of the image export's save index.
constexpr uint32_t kImageSaveModes[4] = {6, 1, 7, 5};

// Gives a matrix its axis: n doubles holding their own index, so n = 4 yields 0, 1, 2, 3, and n =
// 0 runs no step of the loop.
void ObjectRamp(Arry& out, int32_t n) {
    out.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        out.At1D<double>(i) = i;
}

// The arrays of an array record: a double array as it is, a complex one as its
// real and imaginary parts, any other type as double; a single array of more
// than one dimension goes to Z.
const char* ReadArrayRecord(xdfile& file, int32_t ordinal, std::unique_ptr<Arry> (&out)[3]) {
    // The result is a null pointer on success, otherwise a message. Slots of out that the record
    // does not fill stay null, and ReadXdfArray passes them on as missing columns.
    Arry* read = nullptr;
    if (const char* error = file.ReadArray(ordinal, &read, 0, -1)) return error;
    // The raw pointer gets its owner before any conversion, so a throwing CopyConstruct still
    // frees the array that was read.
    std::unique_ptr<Arry> array(read);
    try {
        // A complex record fills slots 0 and 1 whatever its number of dimensions and returns here,
        // so the Z rule at the end applies to real arrays.
        if (array->Type() == kArryComplex) {
            out[0] = std::make_unique<Arry>();
            out[0]->CopyConstruct(*array, kArryDouble, kArryComplexPart);
            out[1] = std::make_unique<Arry>();
            out[1]->CopyConstruct(*array, kArryDouble, kArryComplexPart | kArryImaginary);
            return nullptr;
        }
        // The conversion needs a second array because it reads the first while building the new
        // one. The move then releases the original.
        if (array->Type() != kArryDouble) {
            auto converted = std::make_unique<Arry>();
            converted->CopyConstruct(*array, kArryDouble, 0);
            array = std::move(converted);
        }
    } catch (const AnyError& e) {
        // Static, because the caller gets a bare pointer that must outlive this handler and the
        // exception. The next failure overwrites the text, so it has to be copied before another
        // record is read.
        static std::string message;
        message = e.What();
        return message.c_str();
    }
    // Two dimensions or more land in slot 2 (Z), a plain vector in slot 0 (X).
    out[array->NumDims() > 1 ? 2 : 0] = std::move(array);
    return nullptr;
}

} // namespace

// --- The clipboard ----------------------------------------------------------------

bool DsetFiles::CopyDataSetsToClipboard(int32_t n) {
    // Pending grid edits are committed before the set is written, so the copy holds what the user
    // sees in the grid. A missing set or a refused commit ends the copy with the clipboard
    // untouched.
    if (!client_.At(n) || !client_.Files().CommitGridEdits({n})) return false;
    XtdClipbdFile clip;
    if (client_.Projects().WriteProjectDataSet(clip, n)) return false;
    // CopyToClipboard reports success as a null error pointer, which the comparison turns into the
    // bool result.
    return clip.CopyToClipboard(client_.GetHandle(), nullptr, kClipDataSetObject) == nullptr;
}

// Expects an existing set: PasteIntoDataSet has checked n, and the pointer is not tested again
// here. The result follows the convention of all the paste helpers: null for success, an empty
// string for a cancelled dialog, otherwise a message.
const char* DsetFiles::PasteBitmap(int32_t n) {
    VelquoData* set = client_.At(n);
    QImage bitmap;
    bool blocked = false;
    // The blocked flag separates a clipboard that could not be accessed from one that holds no
    // usable picture, so the user gets the fitting message.
    if (!ReadClipboardBitmap(client_.GetHandle(), bitmap, blocked))
        return blocked ? kClipBlockedText : kNoSuitableFormat;
    // The picture is converted into a local array and swapped in only on success. An error or a
    // cancelled format question therefore leaves the set as it was.
    Arry z;
    if (const char* error = ImportBitmapToArray(&client_, bitmap, z, kBitmapAskGrey)) return error;
    set->Z.Swap(z);
    set->noZ = 0;
    // The ramps take their lengths from the new Z, so they must follow the swap. A Z of 640 by 480
    // elements gives X from 0 to 639 and Y from 0 to 479.
    ObjectRamp(set->X, set->Z.DimSize(0));
    ObjectRamp(set->Y, set->Z.DimSize(1));
    set->SetSource(nullptr);
    // The bitmap and text pastes announce their change themselves, because PasteIntoDataSet
    // notifies only for the program's own formats.
    client_.DataSetChanged(n, false);
    return nullptr;
}

// A table of numbers copied as text from another program (a spreadsheet, an
// editor): read like a text file whose layout is detected, into fresh arrays, so a
// text without numbers leaves the set as it was. The lines that could not be
// read whole are named in a box unless the caller is silent.
const char* DsetFiles::PasteText(int32_t n, bool silent) {
    d2DSet table;
    // The lines that could not be read whole are named once the table stands.
    struct Notices : TextImportNotices {
        // Joins the warnings with line breaks and puts none before the first, so two notices "A"
        // and "B" end up as two lines of one box.
        void Warn(const char* text) override {
            if (!texts.empty()) texts += "\n";
            texts += text;
        }
        std::string texts;
    } notices;
    // Returns before the set is even looked up, which is what keeps a failed import from touching
    // it.
    if (const char* error = PasteTextTable(&client_, table, &notices)) return error;
    VelquoData* set = client_.At(n);
    if (!set) return kNoSuitableFormat;
    // After the swaps the local table holds the set's former arrays and frees them when it goes
    // out of scope.
    set->X.Swap(table.X);
    set->Y.Swap(table.Y);
    set->Z.Swap(table.Z);
    set->noZ = table.noZ;
    set->SetSource(nullptr);
    client_.DataSetChanged(n, false);
    // The box comes last, when the set is complete and its views have been told, so the modal wait
    // does not hold up the update.
    if (!silent && !notices.texts.empty()) WarningBox(&client_, notices.texts.c_str());
    return nullptr;
}

// Tries the formats from the richest to the plainest: a whole set object, then a group of arrays,
// then a single array. Except for a set object, the change is left for PasteIntoDataSet to
// announce. An empty string means the user cancelled.
const char* DsetFiles::PasteObject(int32_t n, int32_t format, uint32_t flags) {
    XtdClipbdFile clip(client_.GetHandle(), format);
    if (const char* error = clip.OpenError()) return error;
    client_.Windows().RefreshDataSetViews(n);
    VelquoData* set = client_.At(n);
    if (format == kClipDataSetObject)
        return client_.Projects().ReadProjectDataSet(clip, 0, client_.Chain(), (flags & 1) != 0,
                                                     nullptr, n);
    if (ClipFormatProvides(format, kClipDataSet)) {
        // These raw pointers belong to this function once the reader has filled them. The error
        // path deletes whatever was read before the failure, and deleting a null entry does
        // nothing.
        Arry* arrays[3] = {};
        char name[kXdfDescriptionSize] = {};
        if (const char* error = clip.ReadDataSetArrays(0, arrays, -3, -1, name, nullptr)) {
            for (Arry* a : arrays)
                delete a;
            return error;
        }
        Arry* members[3] = {&set->X, &set->Y, &set->Z};
        // A swap leaves the old contents of the member in the temporary, so the delete below frees
        // the set's former data. A column the clipboard did not supply is reset, otherwise an old
        // Y or Z would survive beside a new X.
        for (int i = 0; i < 3; ++i) {
            if (arrays[i])
                members[i]->Swap(*arrays[i]);
            else
                members[i]->Reset();
            delete arrays[i];
        }
        // The flag is derived from the array just installed: a Z without dimensions means that the
        // set has none.
        set->noZ = set->Z.NumDims() > 0 ? 0 : 1;
        client_.RenameDataSet(n, name);
        set->SetSource(nullptr);
        return nullptr;
    }
    if (ClipFormatProvides(format, kClipArray)) {
        // The dialog limits the answer to 0 to 2, which the index into members below depends on.
        // Zero, the initial value, proposes X.
        int32_t field = 0;
        IntInputDialog ask(&client_, "Datenfeld in einen Datensatz einfügen:",
                           "Welches Feld des Datensatzes (0=X, 1=Y, 2=Z) soll ersetzt werden?",
                           &field, 0, 2, 5230);
        // The empty string tells PasteIntoDataSet that this was a cancel and not a failure, so no
        // box appears.
        if (ask.RunModal() != IDOK) return "";
        Arry* read = nullptr;
        if (const char* error = clip.ReadArray(0, &read, 0, -1)) return error;
        std::unique_ptr<Arry> array(read);
        Arry* members[3] = {&set->X, &set->Y, &set->Z};
        members[field]->Swap(*array);
        // Only a new Z changes the flag. Replacing X or Y leaves the set with or without Z as
        // before.
        if (field == 2) set->noZ = 0;
        return nullptr;
    }
    // The returned pointer has to stay valid after the call, hence the static string. The text is
    // first formatted in a local buffer, where snprintf cuts an overlong name off at 159
    // characters.
    static std::string message;
    char text[160];
    std::snprintf(text, sizeof text, "%s können nicht in Datensätze eingefügt werden!",
                  ClipFormatPluralName(format));
    message = text;
    return message.c_str();
}

// Bit 1 of the flags is handed on to the reader of set objects, bit 2 suppresses the error box and
// the notices about unread text lines, and bit 4 asks for unshared arrays. The result is true only
// if something was pasted without error.
bool DsetFiles::PasteIntoDataSet(int32_t n, uint32_t flags) {
    if (!client_.At(n)) return false;
    const int32_t format = FindClipboardFormat();
    std::string error;
    bool read = false;
    try {
        const char* e = nullptr;
        // A negative number means that none of the program's own formats was found. A bitmap is
        // tried before text, so a clipboard offering both is pasted as a picture.
        if (format < 0) {
            if (ClipboardHasBitmap(client_.GetHandle()))
                e = PasteBitmap(n);
            else if (win::Clipboard::IsFormatAvailable(win::CF_TEXT))
                e = PasteText(n, (flags & 2) != 0);
            else
                e = kNoSuitableFormat;
        } else {
            // Set before the call, so that an exception thrown halfway through PasteObject still
            // counts as a read and the views are told below.
            read = true;
            e = PasteObject(n, format, flags);
        }
        // This test must come before the copy into error: an empty error string means success
        // further down, and a cancelled dialog would be reported as a finished paste.
        if (e && !*e) return false; // the user cancelled; nothing changed
        if (e) error = e;
    } catch (const AnyError& e) {
        // Copied, because the text belongs to an exception that ends with this handler.
        error = e.What();
    } catch (const std::bad_alloc&) {
        DataSetCreationError("Nicht ausreichend Speicher verfügbar!");
        return false;
    }
    // Whatever the reader made of it: the clipboard's data never came.
    if (!error.empty() && win::SystemClipboard::OwnerSilent())
        error = win::kClipboardOwnerSilentText;
    // Handles the program's own formats, successful or not, since a failed read may already have
    // altered the set. Sharing is ended before the notification, so the views see the final
    // arrays.
    if (format >= 0) {
        // Fresh copies are what the paste read; with bit 2 the caller asks that no
        // array stays shared with another set.
        if (flags & 4) {
            VelquoData* set = client_.At(n);
            for (Arry* a : {&set->X, &set->Y, &set->Z})
                a->MakeUnique(0);
        }
        if (error.empty())
            client_.DataSetChanged(n, false);
        else if (read)
            client_.DataSetChangedKeepMark(n, false);
    }
    if (!error.empty() && !(flags & 2))
        ErrorBoxTitled(&client_, error.c_str(), "Fehler beim Einfügen");
    return error.empty();
}

// --- One record of an XDF file ---------------------------------------------------

const char* DsetFiles::ReadXdfArray(xdfile& file, ImportTarget& target, int32_t ordinal) {
    // The slots correspond to X, Y and Z. They keep ownership during the assignment and free what
    // is left in them on return.
    std::unique_ptr<Arry> arrays[3];
    if (const char* error = ReadArrayRecord(file, ordinal, arrays)) return error;
    // A refused assignment is not an error with a text: both the empty string and null leave
    // ImportXdfObject without a message to show.
    if (!AssignImportedDataSet(*this, target, arrays[0].get(), arrays[1].get(), arrays[2].get(), 0,
                               false, true, &target.options))
        return target.index < 0 ? "" : nullptr;
    NameImportedDataSet(target, nullptr, nullptr, true);
    return nullptr;
}

// Form 1 hands the whole file to the normal import, form 0 loads the one record at index, and any
// other form yields 0. The result is the number of sets counted in the target.
int32_t DsetFiles::ImportXdfObject(int32_t form, const char* name, int32_t index) {
    if (!name || !*name) return 0;
    if (form == 1) return client_.Files().ImportFileInto(kImportModeLoad, name, -1);
    if (form != 0) return 0;
    ImportTarget target;
    target.Init(name);
    UnknownFile probe;
    // A file of another kind has no records to choose from, so the index is ignored and the file
    // is imported as a whole.
    if (probe.DetectFile(name).kind != kKindXdf) {
        ImportFile(kImportModeAuto, target);
    } else {
        std::string error;
        xdfile file;
        bool project = false;
        if (const char* e = file.OpenFile(name, false)) {
            error = e;
        } else if (index < 0 || index > int32_t(file.LastIndex()) || !file.Entry(index) ||
                   file.Entry(index)->type == kXdfEmpty) {
            error = kBadObjectIndex;
        } else {
            // The index counts all records of the file, while the read calls below take the
            // ordinal that goes with the type. Both are therefore fetched before the switch.
            const uint16_t type = file.GetEntryType(index);
            const int32_t ordinal = file.GetTypeOrdinal(index, type);
            const char* e = nullptr;
            switch (type) {
            case kXdfArray:
                e = ReadXdfArray(file, target, ordinal);
                break;
            case kXdfDataSet:
                e = ReadXdfDataSet(file, target, ordinal);
                break;
            case kXdfDataSetObject: {
                int32_t number = -1;
                e = client_.Projects().ReadProjectDataSet(file, ordinal, client_.Chain(), false,
                                                          &number);
                // This path does not go through the import target, so the count is raised by hand.
                // Without that, a loaded set would be returned as 0 and the file would be missing
                // from the recent ones.
                if (!e) target.count += 1;
                break;
            }
            case kXdfProject:
                // Only noted here: OpenProject opens the file again by its name, so it waits until
                // this handle has been closed.
                project = true;
                break;
            case kXdfLayerNames: {
                char names[ClientLayers::kLayerCount][ClientLayers::kLayerNameSize] = {};
                e = file.ReadSizedBlock(ordinal, kXdfLayerNames, names, sizeof names, 0);
                // Leaves the switch with the error still set, before any layer name has been
                // changed.
                if (e) break;
                for (int k = 1; k <= ClientLayers::kLayerCount; ++k) {
                    // The last byte is forced to zero because the block comes from a file and may
                    // hold a name that fills its field completely. Layers count from 1 and the
                    // rows from 0, hence k - 1.
                    names[k - 1][ClientLayers::kLayerNameSize - 1] = '\0';
                    client_.Layers().SetLayerName(k, names[k - 1]);
                }
                client_.Layers().UpdateLayerMenu(client_.Windows().ActiveChild(), false);
                break;
            }
            default:
                e = kWrongObjectType;
                break;
            }
            if (e) error = e;
        }
        // Closed for every outcome, and before both the project is reopened and the error box
        // waits for the user.
        file.Close(false);
        if (project) client_.Projects().OpenProject(name, false);
        if (target.count > 0) AddRecentFile(name);
        if (!error.empty()) FileErrorBox(&client_, name, error.c_str(), "Fehler", 0);
    }
    // Runs after failures too. The renamed flags are cleared only afterwards, so they still stand
    // while the views are being notified.
    client_.NotifyDataSetsChanged(false);
    client_.Chain().SetAllFlags(kSetRenamed, false);
    return target.count;
}

// --- Image files -------------------------------------------------------------------

namespace {

// Whether the file is read by the program's own image readers (astronomical and
// camera formats and videos, whose first frame is taken; 16-bit TIFF and PNG keep
// their full precision there).
bool ReadByImageReaders(const char* name, int32_t& kind) {
    // The kind is handed back whatever the result, because ImportImageFile needs it for the frame
    // count, the loader and the decision to fall back.
    kind = IdentifyImageFile(name);
    if (const ImageFormat* f = ImageFormatOfKind(kind); f && (f->flags & kFormatOwnReaders))
        return true;
    // Camera RAW files have no signature of their own: LibRaw decides.
    return kind == kKindUnknown && CountRawImages(name) > 0;
}

// The value a grey or packed-colour format stores for a pixel's three words.
inline double PixelValue(int32_t mode, uint16_t r16, uint16_t g16, uint16_t b16) {
    // Both grey formulas scale 16-bit words to the 8-bit range and keep the fraction: white (65535
    // three times) gives just under 256 in each. The default packs the high bytes with red lowest,
    // so words 0x0100, 0x0200, 0x0300 become 1 + 512 + 196608 = 197121.
    const double r = r16, g = g16, b = b16;
    switch (mode) {
    case kImageGreyWeighted:
        return 0.00116796875 * r + 0.002292879184406859 * g + 0.0004453125 * b;
    case kImageGreyMean:
        return (r + g + b) * 0.001302083333;
    default:
        return double((r16 >> 8) + 256 * (g16 >> 8) + 65536 * (b16 >> 8));
    }
}

// The data set's array from the reader's 16-bit pixels in the chosen format.
const char* PixelsToArray(const Arry& pixels, int32_t mode, Arry& target) {
    const int32_t width = pixels.DimSize(0);
    const int32_t height = pixels.DimSize(1);
    const int32_t sizes[2] = {width, height};
    try {
        target.ConstructN(kArryDouble, 2, sizes);
    } catch (const std::bad_alloc&) {
        return kImageMemoryText;
    } catch (const AnyError&) {
        return kImageMemoryText;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            dRGB16 px;
            std::memcpy(&px, pixels.Array2DElementPtr(x, y), sizeof px);
            void* element = target.Array2DElementPtr(x, y);
            if (mode == kImageColour16) {
                // Written over whatever the reader left in that field, so that every element of
                // the matrix carries the same mark.
                px.tag = dRGB16::kTag;
                // Copying bytes puts a pixel into storage typed as double without accessing it
                // through a pointer of the wrong type.
                std::memcpy(element, &px, sizeof px);
                continue;
            }
            const double v = PixelValue(mode, px.r, px.g, px.b);
            std::memcpy(element, &v, sizeof v);
        }
    return nullptr;
}

// The same from a reader that kept its frame as samples (R = G = B = sample):
// the values equal PixelsToArray's for such pixels, without the pixel array.
const char* SamplesToArray(const ImageFileIter& reader, int32_t mode, Arry& target) {
    const int32_t width = reader.width;
    const int32_t height = reader.height;
    const int32_t sizes[2] = {width, height};
    try {
        target.ConstructN(kArryDouble, 2, sizes);
    } catch (const std::bad_alloc&) {
        return kImageMemoryText;
    } catch (const AnyError&) {
        return kImageMemoryText;
    }
    // The byte distances between neighbours are measured from element addresses, so the loop
    // relies on even spacing but not on which dimension is contiguous. An image one pixel wide or
    // high has no neighbour to measure, and its step of 0 is never needed to reach another
    // element.
    auto* base = static_cast<char*>(target.Array2DElementPtr(0, 0));
    const int64_t stepX = width > 1 ? static_cast<char*>(target.Array2DElementPtr(1, 0)) - base : 0;
    const int64_t stepY =
        height > 1 ? static_cast<char*>(target.Array2DElementPtr(0, 1)) - base : 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* row = reader.SampleRow(y);
        char* element = base + y * stepY;
        for (int32_t x = 0; x < width; ++x, element += stepX) {
            // The one sample stands for all three channels. With s = 0x0100 the packed format
            // stores 1 + 256 + 65536 = 65793, and the mean gives about 1.
            const uint16_t s = row[x];
            if (mode == kImageColour16) {
                const dRGB16 px = MakeRGB16(s, s, s);
                std::memcpy(element, &px, sizeof px);
                continue;
            }
            const double v = PixelValue(mode, s, s, s);
            std::memcpy(element, &v, sizeof v);
        }
    }
    return nullptr;
}

} // namespace

// The two low bits of flags give the target format, and bit 8 asks the user for it instead. Null
// means done, a text is an error, and an empty string ends the import without a message. A
// cancelled dialog also sets target.index to -2.
const char* DsetFiles::ImportImageFile(ImportTarget& target, int32_t flags) {
    const char* name = target.fileName.Text();
    // Holds the reader's message beyond this call, since the reader itself is a local object and
    // is gone when the caller looks at the text.
    static std::string readerError;
    QImage image;
    Arry pixels;
    int32_t kind = 0;
    bool oneChannel = false;
    bool grey = false;
    bool ownReader = ReadByImageReaders(name, kind);
    // A grey frame or mosaic stays as its samples until the chosen format is known.
    ImageFileIter reader(nullptr, nullptr);
    // Has to be set before Load, which decides there how the frame is kept.
    reader.keepSamples = true;
    if (ownReader) {
        // A file of several images: the user picks one.
        int32_t frame = 1;
        std::vector<int32_t> keyFrames;
        if (kind == kKindAvi) CountAviFrames(name, &keyFrames);
        // A file offering a choice is reported as a negative count: -12 lets the user pick from 1
        // to 12. Any count from -1 upwards leads on to the key-frame test.
        if (const int32_t frames = CountImageFileFrames(name, kind); frames < -1) {
            IntInputDialog ask(
                &client_, "Bild aus Datei laden:", "Welches Bild der Datei soll geladen werden?",
                &frame, 1, -frames, 7710);
            if (ask.RunModal() != IDOK) {
                target.index = -2;
                return "";
            }
        } else if (keyFrames.size() > 1) {
            // A video: one of its key frames, which decode without their neighbours.
            int32_t key = 1;
            IntInputDialog ask(&client_, "Bild aus Video laden:",
                               "Welcher (Key-)Frame des Videos soll geladen werden?", &key, 1,
                               int32_t(keyFrames.size()), 7710);
            if (ask.RunModal() != IDOK) {
                target.index = -2;
                return "";
            }
            // The dialog counts key frames from 1, the list holds frame numbers from 0, and frame
            // counts from 1 again. With key frames 0, 48 and 96 the answer 2 gives frame 49, which
            // Load receives as 48.
            frame = keyFrames[size_t(key - 1)] + 1;
        } else if (keyFrames.size() == 1) {
            // A single key frame needs no question, but it is still looked up because it need not
            // be the first frame of the video.
            frame = keyFrames[0] + 1;
        }
        // The pixel array is filled only if the frame was not kept as samples. SamplesToArray
        // later reads those directly from the reader, which must therefore stay open.
        if (!reader.Load(name, frame - 1, true, kind) ||
            (reader.Kind() != kSourceSamples && !reader.ReadArray(pixels))) {
            readerError = reader.HasError() ? reader.ErrorText() : kImageMemoryText;
            // PNG and TIFF files the readers refuse get the bitmap import's own
            // try and message.
            if (kind != kKindPng && kind != kKindTiff) return readerError.c_str();
            // Sends the file through the bitmap branch below, and also makes the conversion at the
            // end take its data from image.
            ownReader = false;
        } else {
            oneChannel = reader.channels == 1;
            grey = oneChannel;
        }
    }
    if (!ownReader) {
        // Reached for ordinary bitmaps and for PNG or TIFF files refused above. A failure here is
        // final, and its message is the one shown.
        if (const char* error = ReadImageFile(name, image)) return error;
        // A one-channel image has no colours to weigh: that choice is left out.
        oneChannel = image.format() == QImage::Format_Grayscale8 ||
                     image.format() == QImage::Format_Grayscale16 ||
                     (image.format() == QImage::Format_Indexed8 && image.isGrayscale());
        grey = IsGreyImage(image);
    }
    // A preset that applies when bit 8 is clear. With the dialog it is replaced by the user's
    // choice.
    int32_t mode = flags & 3;
    if (flags & 8) {
        // Runs parallel to the entries of the two lists. For one channel, position 2 is the mean
        // and position 3 the image window; position 4 does not occur in that list and merely
        // repeats the window.
        const int32_t modes[5] = {
            kImageColour8, kImageColour16, oneChannel ? kImageGreyMean : kImageGreyWeighted,
            oneChannel ? kOpenInImageWindow : kImageGreyMean, kOpenInImageWindow};
        const std::string items = oneChannel ? kImageFormatsOneChannel : kImageFormats;
        IndexList chosen;
        // The proposed entry is the mean grey for grey images, which is position 2 in the short
        // list and 3 in the long one. Colour images start at position 0.
        StringListGenerator generator(items.c_str(), '|', grey ? (oneChannel ? 2 : 3) : 0);
        ListSelDialog dialog(&client_, &chosen, &generator, "Zielformat für Bild-Import:",
                             "Format, in das die Pixelwerte umgerechnet werden sollen:", 7641,
                             kSelSingle);
        if (dialog.RunModal() != IDOK || chosen.Count() < 1) {
            target.index = -2;
            return "";
        }
        // The clamp keeps the table access within its five entries whatever the list returns.
        mode = modes[std::clamp(chosen.At(0), 0, 4)];
        if (mode == kOpenInImageWindow) {
            // The file itself goes to a new image window; no data set is made.
            reader.Close();
            if (StartupFileHandlers& handlers = FileLinkHandlers(); handlers.image)
                handlers.image(client_, name, nullptr);
            // Counted although no set was created, so that the calling import lists the file among
            // the recent ones.
            ++target.count;
            return nullptr;
        }
    }
    Arry x, y, z;
    try {
        // The source decides the converter: the bitmap branch left a QImage, the program's readers
        // left either samples or a pixel array. The reader is closed only afterwards, because the
        // samples are still fetched from it here.
        const char* error = !ownReader                        ? ImageToArray(image, mode, z)
                            : reader.Kind() == kSourceSamples ? SamplesToArray(reader, mode, z)
                                                              : PixelsToArray(pixels, mode, z);
        reader.Close();
        if (error) return error;
        // As with a pasted bitmap, X and Y become index ramps that match the two dimensions of Z.
        ObjectRamp(x, z.DimSize(0));
        ObjectRamp(y, z.DimSize(1));
    } catch (const std::bad_alloc&) {
        return kImageMemoryText;
    }
    if (!AssignImportedDataSet(*this, target, &x, &y, &z, 0, false, true, &target.options))
        return target.index < 0 ? "" : nullptr;
    NameImportedDataSet(target, nullptr, "Bitmap", true);
    return nullptr;
}

// A positive index names the set to be overwritten, and the menu command passes -1 instead. The
// flags go on unchanged to ImportImageFile.
int32_t DsetFiles::ImportBitmapFile(int32_t index, int32_t flags) {
    ImportTarget target;
    target.Init(nullptr);
    target.index = index;
    if (index > 0) target.options = kImportOverwrite;
    importData.SetDefaultExtension(ImageFormatOf(ImageFormatId::kBmp).saveExtension);
    importData.SetFilterIndex(5);
    importData.StripForeignExtension();
    if (!AskImportFileName(importData, kImageTitle)) {
        // The override is cleared on the cancelled path as well as at the end, so a name preset by
        // a request does not reach the next dialog.
        importData.SetOverrideName(nullptr);
        return 0;
    }
    // Copied, because the name is needed again after the import, while importData is shared with
    // other dialogs.
    const std::string name = importData.GetName();
    target.fileName.Assign(name.c_str());
    const char* error = ImportImageFile(target, flags);
    // The text may lie in a static buffer, so it is copied before the notifications run. Null and
    // the empty string both become "no box".
    const std::string message = error ? error : "";
    client_.NotifyDataSetsChanged(false);
    client_.Chain().SetAllFlags(kSetRenamed, false);
    if (target.count > 0) AddRecentFile(name.c_str());
    if (!message.empty()) importData.ShowError(message.c_str());
    importData.SetOverrideName(nullptr);
    return target.count;
}

int32_t DsetFiles::ReqImportImage(int32_t n, const char* name, int32_t mode) {
    VelquoData* set = client_.At(n);
    if (!set) return 0;
    std::string held;
    PrepareRequestName(*set, name, true, held);
    // The mode is passed as the flags, so a requester who sets bit 8 gets the format dialog, and a
    // value from 0 to 3 converts without asking.
    return ImportBitmapFile(n, mode);
}

// Asks for a file name once and writes one image per set in the list. A set that cannot be
// converted is skipped and the others are still written, whereas a numbering or write error ends
// the loop.
bool DsetFiles::ExportDataSetsBitmap(const char* preset, uint32_t dialogFlags,
                                     const std::vector<int32_t>& list) {
    FileDialogData& data = importData;
    if (preset && *preset) data.SetName(preset, kSetNameEmptyToo);
    data.SetDefaultExtension(ImageFormatOf(ImageFormatId::kBmp).saveExtension);
    data.SetFilterIndex(5);
    data.StripForeignExtension();
    if (!data.Select(dialogFlags, "Datensätze als Bitmap-Grafik exportieren (*.bmp)")) return false;
    FileNumbering numbering(data, 3);
    std::string message;
    int32_t failed = 0;
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        QImage image;
        const Arry* grid = nullptr;
        // Takes the first two-dimensional array in the order Z, X, Y, so a matrix held in X is
        // exported when Z is not one.
        if (set)
            for (const Arry* a : {&set->Z, &set->X, &set->Y})
                if (!grid && a->NumDims() == 2) grid = a;
        // The message depends on how often this happens: a list of one has its own wording, the
        // first failure in a longer list speaks of one set, and each later one replaces that with
        // the plural.
        if (!grid || !ArrayToImage(*grid, image)) {
            message = list.size() == 1 ? "Der Datensatz kann nicht in eine Bitmap umgewandelt "
                                         "werden!"
                      : failed++ == 0  ? "Ein Datensatz konnte nicht in eine Bitmap umgewandelt "
                                         "werden!"
                                       : "Mehrere Datensätze konnten nicht in Bitmaps umgewandelt "
                                         "werden!";
            continue;
        }
        // Advanced only after a successful conversion, so skipped sets use up no number. The name
        // must be fetched from data afterwards, since Next settles it.
        if (const char* e = numbering.Next()) {
            message = e;
            break;
        }
        const std::string file = data.GetName();
        if (!WriteImageFile(image, file)) {
            message = "Fehler beim Schreiben der Bitmap!";
            break;
        }
        // Recorded only once the file has been written, so a failed write leaves neither a source
        // entry nor a recent file.
        RecordExportSources({n}, file.c_str());
        AddRecentFile(file.c_str());
    }
    if (!message.empty()) data.ShowError(message.c_str());
    data.SetOverrideName(nullptr);
    // False as soon as one set failed, even if the files of the others have been written.
    return message.empty();
}

bool DsetFiles::ReqExportImage(int32_t n, const char* name, int32_t saveIndex) {
    if (!client_.At(n)) return false;
    const std::string chosen = name ? name : "";
    if (!chosen.empty()) importData.SetOverrideName(chosen.c_str());
    // Indices out of range fall to the nearest end of the table: -1 uses entry 0 (mode 6), and 9
    // uses entry 3 (mode 5).
    const uint32_t mode = kImageSaveModes[std::clamp(saveIndex, 0, 3)];
    return ExportDataSetsBitmap(nullptr, mode, {n});
}

// --- The client's commands ---------------------------------------------------------

void DsetFiles::CmImportBitmap() {
    // Minus one stands for no particular set to overwrite, and 8 brings up the choice of the
    // target format.
    client_.Files().ImportBitmapFile(-1, 8);
}

bool DsetFiles::ImportBinaryFile(int32_t index) {
    importData.SetFilterIndex(7);
    ImportFileError openError;
    const int32_t handle =
        OpenImportFile(importData, "Datei im Binärformat importieren", openError);
    // Starts with the text from opening the file, if there is one. A dialog that ends without
    // handle and without text therefore returns false with no box.
    std::string error = openError.text ? openError.text : "";
    if (handle > 0) {
        ImportTarget target;
        target.Init(importData.GetName());
        target.index = index;
        if (index > 0) target.options = kImportOverwrite;
        // The message is copied into the string, so it no longer depends on the reader's storage
        // when the box appears. The handle belongs to this function and is closed after success
        // and failure alike.
        if (const char* e = ImportBinaryData(handle, target)) error = e;
        ::close(handle);
        client_.NotifyDataSetsChanged(false);
        client_.Chain().SetAllFlags(kSetRenamed, false);
        if (target.count > 0) AddRecentFile(importData.GetName());
    }
    // Shown after the file is closed and the views are notified. Errors from opening and from
    // reading share this box and its caption.
    if (!error.empty()) importData.ShowErrorCaption(error.c_str(), openError.caption);
    return handle > 0 && error.empty();
}

void DsetFiles::CmImportBinary() {
    client_.Files().ImportBinaryFile(-1);
}

void DsetFiles::CmExportBitmaps() {
    std::vector<int32_t> list;
    // Mode 6 is the same one that ReqExportImage uses for save index 0. A cancelled selection
    // exports nothing.
    if (client_.Files().ChooseDataSets(list, "Datensätze als Bitmap-Grafik exportieren", 4))
        client_.Files().ExportDataSetsBitmap(nullptr, 6, list);
}

void DsetFiles::CmExportPlotObject() {
    const int answer = HelpMessageBox(
        &client_, 4320,
        "Plots können als Objekte in fremde Dokumente eingebunden werden.\nSpezielles "
        "Exportieren ist dazu nicht notwendig, es genügt einen Plot zu erzeugen und\nin die "
        "Zwischenablage zu kopieren oder als '.dgm' Datei zu speichern.\n\nDas Einbinden unter "
        "einer anderen Applikation erfolgt dann durch eine Menü-Funktion der Art\n'Einfügen | "
        "Objekt | Velquo-Diagramm'. (Weitere Informationen dazu können mit <Hilfe> abgerufen "
        "werden.)\n\nSoll aus den aktuellen Daten jetzt ein Plot erzeugt werden?\n",
        "Plot als Objekt exportieren", MB_YESNO | MB_ICONQUESTION);
    // The box mainly explains how plots are embedded. Any answer but yes ends the command with
    // nothing changed.
    if (answer == IDYES) CreateActiveSetPlot(client_);
}
