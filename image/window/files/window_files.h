// The image window's files and clipboard: opening images and documents, saving
// the document, the recent files, the list's files, copying and pasting.
#pragma once

#include "image/window/bitmap_view.h"

class WindowFiles : public WindowPart {
public:
    explicit WindowFiles(BitmapView& view) : WindowPart(view) {}

    // Before a *.dim file is opened over a modified document: the document's own
    // file again ("erneut öffnen?", Yes/No), otherwise the save question.
    bool QuerySaveBeforeOpen(const char* name);
    // Before the image list is replaced: a list of more than one entry in a
    // modified document is offered for saving.
    bool QuerySaveBeforeListChange();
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
    // A recent-list command of the frame: code = kind * 256 + (command - 15900).
    win::LRESULT EvRecentFile(win::WPARAM code, win::LPARAM);
    void CmOpenImageFile();
    void CmExportImage(win::UINT id);
    void CmCopyBitmap();
    // The display bitmap on the clipboard; false without one or when the
    // clipboard refused it (the message shown).
    bool CopyDisplayBitmap();
    bool PasteAll(bool imageOnly);
    // This document (images, masters, list, settings, sections, regions) into
    // another view; true when copied.
    bool CopyDocument(BitmapView& target);
    bool PasteImage();
    // The clipboard's image: 0 failure (shown), 1 from a private format, 3 from
    // a bitmap; the title of a private item into `title`.
    int32_t ReadClipboardImage(Arry& target, NewStr& title);
    // The first picture of a data-set object on the clipboard, or of the
    // container of a private format; null, or the error text.
    const char* ReadDataSetObjectImage(Arry& target, NewStr& title);
    const char* ReadContainerImage(int32_t format, Arry& target, NewStr& title);
    // The list replaced by the files (after the list question, unless asked
    // already); the first shown.
    void ReplaceListWith(const std::vector<std::string>& files, bool ask = true);
    // "Weitere Bilder auswählen..." (18127) and "Liste verwenden" (18162).
    void CmAddImages();
    void CmUseList();
    void CeUseList(win::CommandEnabler& ce);
    bool DimFileDone(const char* error);
    void CmSave();
    void CmOpenDim();
};
