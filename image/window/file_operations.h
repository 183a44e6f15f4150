// What the image window's other rooms (the list, the processing, the masters,
// the histogram, the stacking and the scripts) ask of its files: the files room
// answers through its part (WindowFiles), and the rooms that describe a result,
// read the image again, save or open the document or hand files to the list
// depend on this interface alone instead of on the files part's header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Arry;
class ImageWindow;
class NewStr;
class xdfile;
struct ImageListTextWindow;

class FileOperations {
public:
    // --- The document's texts. Flags of the processing text (kText... in
    // files/image_texts.h): 1 the description, 2 the active section, 4 the
    // corrections, 8 the display settings; a step name is followed by the date
    // and time.
    virtual void BuildDefaultDescription(std::string& out) = 0;
    virtual void BuildProcessingText(std::string& out, const char* step, uint32_t flags) = 0;
    // Mode -2 "Sub(...)" of the active section, -1 every section, 0 the active one.
    virtual void AppendSectionsText(std::string& text, int32_t mode) = 0;
    virtual void AppendCorrectionsText(std::string& text, bool withOffset) = 0;
    virtual void AppendDisplaySettingsText(std::string& text, uint32_t flags) = 0;

    // --- The image: read again from its file ("Bild neu laden"); the file's
    // image (its frame `frame`) in place of what is on display, false when it
    // could not be read; more images chosen for the list ("Weitere Bilder
    // auswählen...").
    virtual void CmReloadImage() = 0;
    virtual bool OpenImage(const char* path, int32_t frame = 0) = 0;
    virtual void CmAddImages() = 0;
    // The clipboard's image: 0 failure (shown), 1 from a private format, 3 from
    // a bitmap; the title of a private item into `title`.
    virtual int32_t ReadClipboardImage(Arry& target, NewStr& title) = 0;

    // --- Copies: this document (images, masters, list, settings, sections,
    // regions) into another view; the display bitmap or the whole document on
    // the clipboard; the paste of everything (else of the image only). Each true
    // when done.
    virtual bool CopyDocument(ImageWindow& target) = 0;
    virtual bool CopyDisplayBitmap() = 0;
    virtual bool CopyAll() = 0;
    virtual bool PasteAll(bool imageOnly) = 0;
    // The image into data set n (made when missing). Flags: 1 8 bits per colour
    // (else 16), 2 the processed image as displayed (else the raw image).
    virtual bool ExportImageToDataSet(int32_t n, int32_t flags) = 0;

    // --- The image-processing record (*.dim files, projects, the clipboard).
    // The save question before the document is replaced; false when refused.
    virtual bool QuerySave(const char* text) = 0;
    // Appends the record; an error text or null.
    virtual const char* WriteDim(xdfile& file, bool projectMode) = 0;
    // Reads record `entry` of type 40 (-1 the current one); mode 0 a file, 1 a
    // project, 2 a temporary document. An error text or null.
    virtual const char* ReadDim(xdfile& file, int32_t entry, int32_t mode) = 0;
    // The end of reading a *.dim file with its error text (null: read).
    virtual bool DimFileDone(const char* error) = 0;
    // Saves the document as *.dim (asking for the name when it has none or with
    // newName; with askDescription the description after the name); true when saved.
    virtual bool SaveDim(bool newName, bool askDescription) = 0;
    bool SaveDim(bool newName) { return SaveDim(newName, newName); }
    // Opens a *.dim file (null: asks to save the present document first, then
    // for the file); true when read.
    virtual bool OpenDimFile(const char* name) = 0;

    // --- The list's files. What the list's text file says of the window besides
    // the list (the description, the image format, the sections).
    virtual ImageListTextWindow ListTextWindow() = 0;
    // A list of more than one entry in a modified document offered for saving
    // before the list is replaced; false when refused.
    virtual bool QuerySaveBeforeListChange() = 0;
    // The list replaced by the files (after the list question, unless asked
    // already); the first shown. False when refused or the first could not be read.
    virtual bool ReplaceListWith(const std::vector<std::string>& files, bool ask = true) = 0;
    // The list of the chosen files with entry 0 shown; false when it could not be.
    virtual bool ListFromSelection() = 0;
    // Files added to the list as a drop adds them.
    virtual void AddDroppedToList(const std::vector<std::string>& files) = 0;

protected:
    ~FileOperations() = default;
};
