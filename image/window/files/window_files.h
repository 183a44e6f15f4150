// The image window's files and clipboard: opening images and documents, saving
// the document, the recent files, the list's files, copying and pasting.
#pragma once

#include "datafiles/dialogs/document_file_guard.h"
#include "image/window/file_operations.h"
#include "image/window/window_part.h"

#include <cstdint>
#include <string>
#include <vector>

class Arry;
class NewStr;
class xdfile;
struct ImageListTextWindow;

namespace win {
class Window;
}
class WindowFiles;
// The files part of the image window `window` is (bitmap_view_access.cpp): the way
// the room's response table reaches it without the window's class.
WindowFiles& FilesPartOf(win::Window& window);

class WindowFiles : public WindowPart, public FileOperations {
public:
    explicit WindowFiles(ImageWindow& view) : WindowPart(view) {}

    // Before a *.dim file is opened over a modified document: the document's own
    // file again ("erneut öffnen?", Yes/No), otherwise the save question.
    bool QuerySaveBeforeOpen(const char* name);
    // Before the image list is replaced: a list of more than one entry in a
    // modified document is offered for saving.
    bool QuerySaveBeforeListChange() override;
    // A file by name: a container with image-processing records as document,
    // an image-list text as the list, any other file as image, each after its
    // question.
    bool OpenAnyFile(const char* name);
    // A container with image-processing records or an image-list text opened
    // as OpenAnyFile does (`opened` tells whether it was); false for any other
    // file, which is left alone.
    bool OpenDocumentFile(const char* name, bool* opened = nullptr);
    // An image file read into the window: it joins the recent files and its
    // folder is kept as the image folder.
    void ImageFileOpened(const char* path);
    // A recent-list command of the frame: code = kind * 256 + (command - kRecentFileFirst).
    win::LRESULT EvRecentFile(win::WPARAM code, win::LPARAM);
    void CmOpenImageFile();
    void CmExportImage(win::UINT id);
    void CmCopyBitmap();
    // The display bitmap on the clipboard; false without one or when the
    // clipboard refused it (the message shown).
    bool CopyDisplayBitmap() override;
    bool PasteAll(bool imageOnly) override;
    // This document (images, masters, list, settings, sections, regions) into
    // another view; true when copied.
    bool CopyDocument(ImageWindow& target) override;
    bool PasteImage();
    // The clipboard's image: 0 failure (shown), 1 from a private format, 3 from
    // a bitmap; the title of a private item into `title`.
    int32_t ReadClipboardImage(Arry& target, NewStr& title) override;
    // The first picture of a data-set object on the clipboard, or of the
    // container of a private format; null, or the error text.
    const char* ReadDataSetObjectImage(Arry& target, NewStr& title);
    const char* ReadContainerImage(int32_t format, Arry& target, NewStr& title);
    // The list replaced by the files (after the list question, unless asked
    // already); the first shown. False when refused or the first could not be
    // read (the list then stays as it was).
    bool ReplaceListWith(const std::vector<std::string>& files, bool ask) override;
    // "Weitere Bilder auswählen..." (18127) and "Liste verwenden" (18162).
    void CmAddImages() override;
    void CmUseList();
    void CeUseList(win::CommandEnabler& ce);
    bool DimFileDone(const char* error) override;
    void CmSave();
    void CmOpenDim();
    // --- Texts of the document (image_texts.cpp). Flags of the processing text:
    // 1 the description, 2 the active section, 4 the corrections, 8 the display
    // settings; a step name is followed by the date and time.
    void BuildDefaultDescription(std::string& out) override;
    void BuildProcessingText(std::string& out, const char* step, uint32_t flags) override;
    // Mode -2 "Sub(...)" of the active section, -1 every section, 0 the active one.
    void AppendSectionsText(std::string& text, int32_t mode) override;
    void AppendCorrectionsText(std::string& text, bool withOffset) override;
    void AppendDisplaySettingsText(std::string& text, uint32_t flags) override;
    std::string ImageInfoText(bool full);
    void CmImageInfo(bool copy);
    void CmShowImageInfo() { CmImageInfo(false); }
    void CmCopyImageInfo() { CmImageInfo(true); }
    // "Datei-Info" and the file-information dialog's requests (image_file_info.cpp).
    void CmFileInfo();
    win::LRESULT EvFileInfoRequest(win::WPARAM word, win::LPARAM request);
    void CmLinkDataSet();
    // The room's command handlers, each for the range of its kind: the
    // clipboard, the gradation and "save as", the exchange with data sets and
    // the settings of the written files.
    void CmClipboard(win::UINT id);
    void CeClipboard(win::CommandEnabler& ce);
    void CmWindowFile(win::UINT id);
    void CeWindowFile(win::CommandEnabler& ce);
    void CmDataSetExchange(win::UINT id);
    void CeDataSetExchange(win::CommandEnabler& ce);
    void CmWindowSettings(win::UINT id);
    void CeWindowSettings(win::CommandEnabler& ce);
    // Data sets dragged from a list: the window shows the first one (Ctrl, which
    // would combine it with other images, is refused).
    win::LRESULT EvDataSetDrop(win::WPARAM code, win::LPARAM record);
    // What the list's text file (and its copy on the clipboard) says of the
    // window besides the list: the description, the image format, the sections.
    ImageListTextWindow ListTextWindow() override;
    // The file's image (its frame `frame`) replaces what is on display; false when it
    // could not be read.
    bool OpenImage(const char* path, int32_t frame) override;
    void CmReloadImage() override;
    // The clipboard (image_clipboard.cpp): the whole document in the private
    // format of image-processing records; the paste of everything (18219) or
    // of the image only (18237).
    void CmCopyAll();
    void CmPaste(win::UINT id);
    // The same with their outcome (the command language's COPY and PASTE).
    bool CopyAll() override;
    // Files dropped on the window (image_drop.cpp).
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    // The list of the chosen files with entry 0 shown; false when it could not be.
    bool ListFromSelection() override;
    void AddDroppedToList(const std::vector<std::string>& files) override;
    // The image into data set n (made when missing). Flags: 1 8 bits per colour
    // (else 16), 2 the processed image as displayed (else the raw image).
    bool ExportImageToDataSet(int32_t n, int32_t flags) override;
    // --- The image-processing record (*.dim files, projects, the clipboard).
    // Appends the record; an error text or null. In a project the image of a
    // linked data set is not stored (the project holds the set).
    const char* WriteDim(class xdfile& file, bool projectMode) override;
    // Reads record `entry` of type 40 (-1 the current one); mode 0 a file, 1 a
    // project, 2 a temporary document. An error text or null.
    const char* ReadDim(xdfile& file, int32_t entry, int32_t mode) override;
    // Saves the document as *.dim (asking for the name when it has none or with
    // newName; with askDescription the description after the name, which the
    // interface's one-argument form asks with a new name); true when saved.
    using FileOperations::SaveDim;
    bool SaveDim(bool newName, bool askDescription) override;
    // Opens a *.dim file (null: asks to save the present document first, then
    // for the file); true when read.
    bool OpenDimFile(const char* name) override;
    // A *.dim selector without a name starts in the folder of the image shown.
    void PresetDimFolder();
    bool QuerySave(const char* text) override;

private:
    // The document's *.dim as it was last read or written here: a save into it
    // asks when another program wrote it since.
    DocumentFileGuard dimGuard_;
};
