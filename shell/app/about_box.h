// The about box: name and version, the maker's web and mail links, a scrolling
// page of current information and a scrolling page of library credits.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <QString>

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;

inline constexpr int kAboutDialog = 11402;
inline constexpr int kAboutName = 11403;
inline constexpr int kAboutSiteLink = 11404;
inline constexpr int kAboutMailLink = 11405;
inline constexpr int kAboutInfoPage = 11407;
inline constexpr int kAboutCreditsPage = 11408;
inline constexpr int CM_SUPPORTMAIL = 11708;
// The kit's placement bits of the box's modal run.
inline constexpr int kAboutModeWord = 0x154;

// The maker's addresses and the mail to the support with the program version.
const char* MakerWebAddress();
const char* SupportAddress();
std::string SupportMailTarget(); // "mailto:...?subject=Support V0.97 "
// Opens a link target the desktop's way ("open": a mailto link starts the mail
// program); tests put their own opener in place (null restores the desktop's).
bool OpenLinkTarget(const QString& target);
void SetLinkOpenerForTesting(std::function<bool(const QString&)> opener);
// Opens a link target; when the desktop has no program for it (no mail program
// is the common case) a message says so and names the address instead.
void OpenLinkOrExplain(win::Window* owner, const QString& target);

// The credits of the libraries the program uses, one paragraph each with its
// licence, separated by empty lines, CR LF line ends.
std::string LibraryCredits();
// Whether the program links LibRaw and CFITSIO (the build says so where they
// are linked); only linked libraries are credited.
extern const bool kCreditsLibRaw;
extern const bool kCreditsCfitsio;

class AboutDialog : public HDialog {
public:
    AboutDialog(win::Window* parent, const char* siteText, const char* siteTarget,
                const char* mailTarget);
    VQ_DECLARE_RESPONSE_TABLE(AboutDialog);

    bool PageDone(int page) const { return done_[page != 0]; }
    // One step of the pages' slow scrolling (timer 1).
    void ScrollStep();

protected:
    void SetupWindow() override;
    void CmOk() override;
    win::LRESULT EvTimer(win::WPARAM id, win::LPARAM);
    QPlainTextEdit* Page(int id) const;

private:
    void MakeLink(int id, const QString& text, const QString& target, const QString& colour);

    std::string siteText_, siteTarget_, mailTarget_;
    int32_t counter_ = 0;
    bool done_[2] = {false, false};
};

class VelquoAboutDialog : public AboutDialog {
public:
    explicit VelquoAboutDialog(win::Window* parent);
    // The information page: release notes, where to send reports, ownership,
    // acknowledgements and the disclaimer.
    static std::string InformationText();

protected:
    void SetupWindow() override;
};
