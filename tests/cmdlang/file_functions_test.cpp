// The document, file, dialog and clipboard built-ins against the recording host:
// the requests they send (with the names, records and texts passed by address),
// what they make of the answers, and their argument errors.
#include "cmdlang/clipboard_request.h"
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/sheet_range_options.h"
#include "datafiles/text_format.h"
#include "request_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// For requests with a name in the second parameter and a plain number in the third. The log writes
// a request as type/param1/param2/param3/code, and a layout tells it how to read the second and
// third parameter, with an optional fifth entry for the first. So OPEN("bild", 2) on window 6
// reads 12/6/'bild.dgm'/2/1017.
constexpr LogLayout kNameInt{LogParam::Text, 0, LogParam::Plain, 0};

// Sends document, file, dialog and clipboard calls through Outcome or RunTable and compares the
// logged requests and the printed results. SetUp teaches the log which parameters are addresses
// and prepares one handle variable for each kind of window. Tests that need more than the usual
// answer install log.serve, which sees the request while its addresses are valid.
class FileFunctionsTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // The document requests share their codes over all these types, so each layout is
        // registered for each type.
        for (int32_t type :
             {kReqWindow, kReqPlot, kReqFit, kReqOptics, kReqImage, kReqDataSetObject}) {
            for (int32_t code : {1017, 1023, 1032, 1015})
                log.Layout(type, code, kNameInt);
            log.Layout(type, 1021, {LogParam::Text, 0, LogParam::Ints, 2});
            for (int32_t code : {1025, 1026})
                log.Layout(type, code, {LogParam::Text, 0, LogParam::Ints, 3});
            // Text export passes four texts, the file name, the separator and two more that may be
            // null, together with three integers.
            log.Layout(type, 1024, {LogParam::Texts, 4, LogParam::Ints, 3});
            // The host writes its text into a string object here, so the log shows just "p" for
            // the address.
            log.Layout(type, 1014, {LogParam::Pointer, 0, LogParam::Plain, 0});
            log.Layout(type, 1016, {LogParam::Pointer, 0, LogParam::Doubles, 3});
        }
        // The fifth entry describes the first parameter: the string to be filled when reading,
        // under code 1, and the text itself when writing, under codes 3 and 4.
        log.Layout(kReqTextFile, 1, {LogParam::Text, 0, LogParam::Ints, 2, LogParam::Pointer});
        log.Layout(kReqTextFile, 3, {LogParam::Text, 0, LogParam::Plain, 0, LogParam::Text});
        log.Layout(kReqTextFile, 4, {LogParam::Text, 0, LogParam::Plain, 0, LogParam::Text});
        // File dialogs carry their flags where other requests carry a code, so a layout is needed
        // for each flag value the tests use.
        for (int32_t type : {30, 31, 32}) {
            for (int32_t flags : {0, 3, 513})
                log.Layout(type, flags,
                           {LogParam::Pointer, 0, LogParam::Plain, 0, LogParam::Pointer});
        }
        ASSERT_EQ(Run({"HANDLE PW, FW, OW, IW, VW, UH", "VAR S = \"alt\", N = 2"}, &chain.Access()),
                  0);
        // The handles are set directly, without opening windows. The second number is the window
        // that appears in the log: PW gives 12/6. UH is left unset and serves for calls on an
        // unsuitable handle.
        Var("PW").SetHandle(kCmdPlot, 6);
        Var("FW").SetHandle(kCmdFit, 3);
        Var("OW").SetHandle(kCmdOptics, 4);
        Var("IW").SetHandle(kCmdImage, 5);
        Var("VW").SetHandle(kCmdDataView, 7);
    }
};

TEST_F(FileFunctionsTest, DocumentRequests) {
    // Each row holds the statement, the expected requests and the outcome; an exclamation mark
    // starts an error text, and an empty request column means that the host was not asked. Scripts
    // count data sets from 1 and requests from 0, so DS(1) is logged as 16/0. SAVE() sends 256 and
    // SAVEAS("x", 1) sends 257, while SAVE(0x102, 0) sends 2, without the 256.
    RunTable({
        // Default extensions by the kind of document; a given extension is kept.
        {"?DS(1).OPEN(\"mess\")", "16/0/'mess.xdf'/0/1017", "1"},
        {"?PW.OPEN(\"bild\", 2)", "12/6/'bild.dgm'/2/1017", "1"},
        {"?FW.OPEN(\"m\")", "13/3/'m.fmo'/0/1017", "1"},
        {"?OW.OPEN(\"m\")", "14/4/'m.trd'/0/1017", "1"},
        {"?VW.OPEN(\"m\")", "11/7/'m'/0/1017", "1"},
        {"?DS(1).OPEN(\"a.dat\")", "16/0/'a.dat'/0/1017", "1"},
        {"?DS(1).OPEN(\"a\", 0, 1)", "", "!Zu viele Parameter!"},
        // A data set that does not exist yet is created first.
        {"?DS(5).OPEN(\"a\")", "9/4/0/0/0 16/4/'a.xdf'/0/1017", "1"},
        {"?UH.OPEN(\"a\")", "", "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"?IW.OPENIMG(\"f.png\")", "15/5/'f.png'/[1,0]/1021", "1"},
        {"?DS(2).OPENIMG(\"f\", 3)", "16/1/'f.bmp'/[3,0]/1021", "1"},
        {"?DS(2).OPENIMG(\"f\", 3, 1)", "", "!Zu viele Parameter!"},
        {"?DS(1).SAVE()", "16/0/0/256/1022", "1"},
        {"?PW.SAVE(0x102, 0)", "12/6/0/2/1022", "1"},
        {"?DS(5).SAVE()", "", "!Ungültiger Datensatzindex!"},
        {"?DS(1).SAVEAS(\"x\", 1)", "16/0/'x'/257/1023", "1"},
        {"?DS(1).SAVETXT(\"t\", 1, 2)", "16/0/['t.txt',' ',null,null]/[1,2,3]/1024", "1"},
        {"?DS(1).SAVETXT(\"t\", , , , \";\", \"a\", \"b\")",
         "16/0/['t.txt',';','a','b']/[0,0,3]/1024", "1"},
        {"?PW.SAVETXT(\"t\")", "",
         "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"?DS(1).SAVEXLS(\"t\")", "16/0/'t.xls'/[0,-1,0]/1026", "1"},
        {"?IW.SAVEIMG(\"b\", 1, 2, 3)", "15/5/'b.bmp'/[1,2,3]/1025", "1"},
        {"?FW.SAVEIMG(\"b\")", "",
         "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"?DS(1).SETDIRTY(0)", "16/0/0/0/1013", "1"},
        {"?DS(1).SETDIRTY()", "16/0/1/0/1013", "1"},
        {"?FW.ISDIRTY()", "13/3/0/0/1027", "1"},
        {"?DS(2).SETFILENAME(\"n.xdf\")", "16/1/'n.xdf'/0/1032", "1"},
        {"?DS(2).SETFILENAME(3)", "", "!String erwartet!"},
        {"?DS(2).SETCMNT(\"Kommentar\")", "16/1/'Kommentar'/0/1015", "1"},
        {"?DS(2).GETCMNT()", "16/1/p/0/1014", ""},
        {"?PW.GETINFO(1)", "", "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"?IW.GETINFO(3, 1)", "15/5/p/[3,1,0]/1016", "0"},
    });
}

TEST_F(FileFunctionsTest, AnswersThatCarryTexts) {
    // The result field holds the request code on the way in and the answer on the way out, so the
    // code has to be tested before the answer is stored.
    log.serve = [](CmdRequest& r) {
        if (r.type == kReqDataSetObject && r.result == 1014) {
            reinterpret_cast<NewStr*>(r.param2)->Assign("Messung 1");
            r.result = 1;
            return true;
        }
        if (r.type == kReqDataSetObject && r.result == 1031) {
            // Static, because the script reads the name through this address after the lambda has
            // returned.
            static const char kName[] = "/daten/a.xdf";
            r.param1 = reinterpret_cast<intptr_t>(kName);
            // The name is supplied in both modes, but mode 0 is answered with 0. The script then
            // gets an empty string, so the answer decides whether the name is used.
            r.result = r.param2 == 0 ? 0 : 1;
            return true;
        }
        if (r.type == kReqImage && r.result == 1016) {
            // The first value is the item asked for and the third takes a numeric answer. Item 1
            // also fills the string, and a text takes precedence over the number 42 stored beside
            // it.
            auto* values = reinterpret_cast<double*>(r.param3);
            if (values[0] == 1) reinterpret_cast<NewStr*>(r.param2)->Assign("RGB");
            values[2] = 42;
            return true;
        }
        if (r.type == kReqWindow && r.result == 1002) {
            static const char kTitle[] = "Bild";
            r.param1 = reinterpret_cast<intptr_t>(kTitle);
            r.result = 1;
            return true;
        }
        if (r.type == kReqTextFile && r.result == 1) {
            reinterpret_cast<NewStr*>(r.param1)->Assign("Inhalt");
            // The answer is the length of the text, 6 for "Inhalt", and the script gets it as the
            // value of the call.
            r.result = 6;
            return true;
        }
        return false;
    };
    EXPECT_EQ(Outcome("?DS(1).GETCMNT()"), "Messung 1");
    // The fallback name is given only when asked for with a mode.
    EXPECT_EQ(Outcome("?DS(1).GETFILENAME()"), "");
    EXPECT_EQ(Outcome("?DS(1).GETFILENAME(1)"), "/daten/a.xdf");
    EXPECT_EQ(Outcome("?IW.GETINFO(1)"), "RGB");
    EXPECT_EQ(Outcome("?IW.GETINFO(2)"), "42");
    // Without an item no information request is needed: the result is the handle's text, built
    // from the number and title that the window request above delivers.
    EXPECT_EQ(Outcome("?IW.GETINFO()"), "Bildbearbeitung 1 (\"Bild\")");

    EXPECT_EQ(Outcome("?S.OPEN(\"notiz\", 100, 50)"), "6");
    EXPECT_EQ(log.Text(), "18/p/'notiz.txt'/[100,50]/1");
    EXPECT_EQ(Outcome("?S"), "Inhalt");
    // A number variable can take the text too.
    EXPECT_EQ(Outcome("N.OPEN(\"n\")"), "");
    // The variable was declared as the number 2 and has changed its type to hold the text.
    EXPECT_EQ(Outcome("?N"), "Inhalt");
    // A literal cannot store the text that was read.
    EXPECT_EQ(Outcome("1 .OPEN(\"n\")"), "!Die Zuweisung eines Strings ist hier nicht möglich!");
}

TEST_F(FileFunctionsTest, TextFilesAndPipes) {
    RunTable({
        {"?\"Text\".SAVEAS(\"aus\")", "18/'Text'/'aus.txt'/256/3", "1"},
        {"?\"Text\".SAVEAS(\"\\\\srv\\PIPE\\p\", 2)", "18/'Text'/'\\\\srv\\PIPE\\p'/258/4", "1"},
        {"?\"Text\".SAVEAS(\"a\", 0, 1)", "", "!Zu viele Parameter!"},
        {"?S.OPEN(\"a.csv\")", "18/p/'a.csv'/[0,-1]/1", "1"},
    });
    // An error the host has reported leaves the variable alone.
    ASSERT_EQ(Run({"S = \"alt\""}, &chain.Access()), 0);
    // The host's -1 comes back as the value of the call, not as a script error, and the variable
    // keeps its text.
    host.Answer(kReqTextFile, {-1});
    EXPECT_EQ(Outcome("?S.OPEN(\"fehlt\")"), "-1");
    EXPECT_EQ(Outcome("?S"), "alt");
}

TEST_F(FileFunctionsTest, FileDialogs) {
    std::string caption;
    // Fills in the name and copies the caption, then returns false so that the host's ordinary
    // answer still applies. This lets host.Answer decide below whether the dialog counts as
    // confirmed.
    log.serve = [&](CmdRequest& r) {
        if (r.type < 30 || r.type > 32) return false;
        caption = reinterpret_cast<const char*>(r.param2);
        reinterpret_cast<NewStr*>(r.param1)->Assign("/home/gewaehlt.xdf");
        return false;
    };
    // Without arguments the open dialog has a default caption and flags of 0.
    EXPECT_EQ(Outcome("?OPENDLG()"), "/home/gewaehlt.xdf");
    EXPECT_EQ(log.Text(), "30/p/p/0/0");
    EXPECT_EQ(caption, "Datei öffnen");
    EXPECT_EQ(Outcome("?SAVEDLG(\"a\", \"Wohin?\", 3)"), "/home/gewaehlt.xdf");
    EXPECT_EQ(caption, "Wohin?");
    EXPECT_EQ(log.Text(), "31/p/p/0/3");
    // A pipe name switches to request 32 with its own caption, and the omitted second argument is
    // treated as not given. The last two arguments are combined as 1 + 2 * 256 = 513.
    EXPECT_EQ(Outcome("?OPENDLG(\"\\\\s\\pipe\\x\", , 1, 2)"), "/home/gewaehlt.xdf");
    EXPECT_EQ(caption, "Named Pipe auswählen");
    EXPECT_EQ(log.Text(), "32/p/p/0/513");
    EXPECT_EQ(Outcome("?OPENDLG(5)"), "!String erwartet!");
    // Object notation: the answer, and the name in the variable.
    EXPECT_EQ(Outcome("?N.OPENDLG()"), "1");
    EXPECT_EQ(Outcome("?N"), "/home/gewaehlt.xdf");
    // The lambda still writes a name, but the answer 0 means cancelled, so S must keep its text.
    host.Answer(32, {0});
    host.Answer(30, {0});
    EXPECT_EQ(Outcome("?S.OPENDLG()"), "0");
    EXPECT_EQ(Outcome("?S"), "alt");
}

TEST_F(FileFunctionsTest, Clipboard) {
    std::string copied;
    log.serve = [&](CmdRequest& r) {
        if (r.type != 33) return false;
        // The copied text is in the second parameter when the first is 0 and in the third when it
        // is 3.
        if (r.param1 == 0) copied = reinterpret_cast<const char*>(r.param2);
        if (r.param1 == 3) copied = reinterpret_cast<const char*>(r.param3);
        return false;
    };
    ASSERT_EQ(Run({"VAR L = \"a\", SEP = \"-\""}, &chain.Access()), 0);
    // The old value is released before type and text are overwritten; otherwise its memory would
    // be lost.
    Var("L").ReleaseVariable();
    {
        // The lists are built here item by item. Detach hands the buffer to the variable, so it
        // remains usable after the local string is gone.
        NewStr list;
        list.AppendItem("eins");
        list.AppendItem("zwei");
        list.AppendItem("drei");
        Var("L").type = kCmdStringVar;
        Var("L").text = list.Detach();
        NewStr seps;
        seps.AppendItem("+");
        seps.AppendItem("*");
        Var("SEP").ReleaseVariable();
        Var("SEP").type = kCmdStringVar;
        Var("SEP").text = seps.Detach();
    }
    EXPECT_EQ(Outcome("?COPY(L)"), "1");
    // The items are joined with line feeds unless separators are given.
    EXPECT_EQ(copied, "eins\nzwei\ndrei");
    EXPECT_EQ(Outcome("?COPY(L, SEP)"), "1");
    // A list of separators is used in order, the first between items one and two, the second
    // between two and three. A single separator, as in the next call, is repeated.
    EXPECT_EQ(copied, "eins+zwei*drei");
    EXPECT_EQ(Outcome("?COPY(L, \";\")"), "1");
    EXPECT_EQ(copied, "eins;zwei;drei");
    EXPECT_EQ(Outcome("?COPY(1/3)"), "1");
    EXPECT_EQ(copied, "0.3333333333333");
    // Only texts are logged as texts: a number's copy sends the number's address.
    log.Layout(33, 0, {LogParam::Text, 0, LogParam::Plain, 0});
    // The option for an image window may be a number up to 100 or a handle, which is replaced by
    // its window number: COPY(IW) sends 5. A data set takes no option at all.
    RunTable({
        {"?COPY(\"x\")", "33/0/'x'/0/0", "1"},
        {"?DS(1).COPY()", "16/0/0/0/1028", "1"},
        {"?IW.COPY(100)", "15/5/0/100/1028", "1"},
        {"?IW.COPY(IW)", "15/5/0/5/1028", "1"},
        {"?IW.COPY(101)", "", "!Ungültige Copy-Option!"},
        {"?DS(1).COPY(5)", "", "!Zu viele Parameter!"},
        {"?UH.COPY()", "", "!Dieser Datentyp kann nicht kopiert werden!"},
        {"?COPY(2, 1)", "", "!Zu viele Parameter!"},
    });
}

TEST_F(FileFunctionsTest, BinaryImport) {
    // The record: offset, gap, count, element type, then the 16-bit field.
    struct Seen {
        // Mirrors the memory layout of the record: four 32-bit integers, then the 16-bit field.
        // The order and widths must match what the request passes, since the address is simply
        // cast.
        int32_t values[4];
        int16_t field;
    };
    std::vector<std::string> seen;
    log.serve = [&](CmdRequest& r) {
        if (r.result != 1019) return false;
        // No record means that only a name, or nothing, was given, and the host is to ask for the
        // rest.
        if (r.param3 == 0) {
            seen.push_back("dialog");
            return false;
        }
        const auto* f = reinterpret_cast<const Seen*>(r.param3);
        seen.push_back(std::to_string(f->values[0]) + "," + std::to_string(f->values[1]) + "," +
                       std::to_string(f->values[2]) + "," + std::to_string(f->values[3]) + "," +
                       std::to_string(f->field));
        return false;
    };
    for (int32_t type : {kReqPlot, kReqDataSetObject})
        log.Layout(type, 1019, {LogParam::Text, 0, LogParam::Pointer, 0});
    // The arguments after the name are type, count, offset, gap, field and a dialog flag, in an
    // order different from the record's: 3, 100, 16, 2, 0 is stored as 16,2,100,3,0. Omitted
    // values become offset 0, gap 0, count -1 and field 1. With the flag -1, type 4 is stored as
    // its complement, -5.
    const struct {
        const char* call;
        const char* log;
        const char* record;
    } cases[] = {
        {"?DS(1).OPENBIN(\"roh\")", "16/0/'roh'/0/1019", "dialog"},
        {"?DS(1).OPENBIN()", "16/0/''/0/1019", "dialog"},
        {"?DS(1).OPENBIN(\"r.bin\", 3, 100, 16, 2, 0)", "16/0/'r.bin'/p/1019", "16,2,100,3,0"},
        // Types outside 1..8 and fields outside 0..2 are pulled to the nearest end.
        {"?DS(1).OPENBIN(\"r\", 0, , , , 7)", "16/0/'r'/p/1019", "0,0,-1,1,2"},
        {"?DS(1).OPENBIN(\"r\", 12, , , , -3)", "16/0/'r'/p/1019", "0,0,-1,8,0"},
        // No dialog: the type travels as its complement.
        {"?DS(1).OPENBIN(\"r\", 4, 10, , , 1, -1)", "16/0/'r'/p/1019", "0,0,10,-5,1"},
        {"?DS(5).OPENBIN(\"r\", 4)", "9/4/0/0/0 16/4/'r'/p/1019", "0,0,-1,4,1"},
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(Outcome(c.call), "1") << c.call;
        EXPECT_EQ(log.Text(), c.log) << c.call;
        // Checked with ASSERT, as the next line would read past the end if no record had arrived.
        ASSERT_EQ(seen.size(), 1u) << c.call;
        EXPECT_EQ(seen[0], c.record) << c.call;
    }
    RunTable({
        {"?PW.OPENBIN(\"r\")", "12/6/'r'/0/1019", "1"},
        {"?DS(1).OPENBIN(\"r\", 1, 2, 3, 4, 5, 6, 7)", "", "!Zu viele Parameter!"},
        {"?OPENBIN()", "",
         "!\nSyntaxfehler:  ?OPENBIN()...   <<--  Diese Funktion kann nur auf Objekte angewandt "
         "werden"},
        {"?UH.OPENBIN(\"r\")", "",
         "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
    });
}

TEST_F(FileFunctionsTest, TextImportIntoDataSets) {
    TextFormat got;
    bool withFormat = false;
    log.serve = [&](CmdRequest& r) {
        if (r.result != 1018) return false;
        // A null third parameter means that the call gave no format arguments, as with a name
        // alone.
        withFormat = r.param3 != 0;
        // The format is copied as a whole, because the record is looked at after the statement has
        // ended.
        if (withFormat) got = *reinterpret_cast<const TextFormat*>(r.param3);
        return false;
    };
    log.Layout(kReqDataSetObject, 1018, {LogParam::Text, 0, LogParam::Pointer, 0});
    EXPECT_EQ(Outcome("?DS(1).OPENTXT(\"mess\")"), "1");
    EXPECT_EQ(log.Text(), "16/0/'mess.txt'/0/1018");
    EXPECT_FALSE(withFormat);
    EXPECT_EQ(Outcome("?DS(1).OPENTXT(\"\\\\s\\pipe\\p\")"), "1");
    EXPECT_EQ(log.Text(), "16/0/'\\\\s\\pipe\\p'/0/1018");

    // Omitted arguments must keep the values of the default format, so the checks compare with it
    // rather than with fixed numbers.
    const TextFormat& def = TextFormat::Default();
    EXPECT_EQ(Outcome("?DS(1).OPENTXT(\"m\", , 3)"), "1");
    ASSERT_TRUE(withFormat);
    EXPECT_EQ(got.commentLines, def.commentLines);
    EXPECT_EQ(got.layout, 3);
    EXPECT_EQ(got.ordinateSets, 1);
    EXPECT_EQ(got.xIndex, def.xIndex);
    EXPECT_EQ(got.decimalChar[0], '.');

    EXPECT_EQ(Outcome("?DS(1).OPENTXT(\"m\", 4, 0, 0x1000, 2, 3, 4, -5, \",\")"), "1");
    ASSERT_TRUE(withFormat);
    // A given number of comment lines is combined with the flag kTextCommentMinimum. The
    // comparison is unsigned, as both parts are treated as bits.
    EXPECT_EQ(uint32_t(got.commentLines), 4u | kTextCommentMinimum);
    EXPECT_EQ(got.layout, 0);
    // The flags are added to the default ones and do not replace them.
    EXPECT_EQ(got.flags, def.flags | 0x1000u);
    EXPECT_EQ(got.xIndex, 2);
    EXPECT_EQ(got.yIndex, 3);
    EXPECT_EQ(got.zIndex, 4);
    EXPECT_EQ(got.ordinateSets, -5);
    // A decimal character given by the script is stored with its sign reversed, while the default
    // above is a plain point.
    EXPECT_EQ(got.decimalChar[0], char(-','));

    RunTable({
        {"?DS(1).OPENTXT(\"m\", , , , , , , 1001)", "", "!Zu viele Datensätze verlangt!"},
        {"?DS(1).OPENTXT(\"m\", , , , , , , -1001)", "", "!Zu viele Datensätze verlangt!"},
        {"?DS(1).OPENTXT(\"m\", 1, 2, 3, 4, 5, 6, 7, \".\", 9)", "", "!Zu viele Parameter!"},
    });
}

// A text variable receives the raw lines, so no format record is sent, just two numbers, which are
// 0 and -1 when omitted. Files use code 0 and pipes code 2.
TEST_F(FileFunctionsTest, TextImportIntoVariables) {
    log.Layout(kReqTextFile, 0, {LogParam::Text, 0, LogParam::Ints, 2, LogParam::Pointer});
    log.Layout(kReqTextFile, 2, {LogParam::Text, 0, LogParam::Ints, 2, LogParam::Pointer});
    log.serve = [](CmdRequest& r) {
        if (r.type != kReqTextFile) return false;
        reinterpret_cast<NewStr*>(r.param1)->Assign("Zeilen");
        r.result = 6;
        return true;
    };
    EXPECT_EQ(Outcome("?S.OPENTXT(\"a\", 2, 3)"), "6");
    EXPECT_EQ(log.Text(), "18/p/'a.txt'/[2,3]/0");
    EXPECT_EQ(Outcome("?S"), "Zeilen");
    EXPECT_EQ(Outcome("?S.OPENTXT(\"\\\\srv\\Pipe\\p\")"), "6");
    EXPECT_EQ(log.Text(), "18/p/'\\\\srv\\Pipe\\p'/[0,-1]/2");
    EXPECT_EQ(Outcome("?S.OPENTXT(\"a\", 1, 2, 3)"), "!Zu viele Parameter!");
    EXPECT_EQ(Outcome("?3 .OPENTXT(\"a\")"),
              "!Die Zuweisung eines Strings ist hier nicht möglich!");
    // An error the host has reported, or nothing read, leaves the variable alone.
    ASSERT_EQ(Run({"S = \"alt\""}, &chain.Access()), 0);
    // With the serving function gone, the answers set on the host below take effect.
    log.serve = nullptr;
    // Both answers reach the script unchanged, so it can tell a reported error, -1, from an empty
    // read, 0.
    for (int32_t answer : {-1, 0}) {
        host.Answer(kReqTextFile, {answer});
        EXPECT_EQ(Outcome("?S.OPENTXT(\"fehlt\")"), std::to_string(answer));
        EXPECT_EQ(Outcome("?S"), "alt");
    }
}

TEST_F(FileFunctionsTest, SpreadsheetImport) {
    // The record as the host sees it: which targets are set, the sheet and the range.
    std::string record;
    log.serve = [&](CmdRequest& r) {
        if (r.result != 1020) return false;
        // The record is turned into text while its address is valid: three marks for the targets,
        // then sheet name, sheet number, flags, row count, column count, first row and first
        // column.
        const auto* o = reinterpret_cast<const SheetRangeOptions*>(r.param3);
        record = std::string(o->dataSet ? "set" : "-") + "," + (o->array ? "array" : "-") + "," +
                 (o->textOut ? "out" : "-") + ",'" + (o->sheetName ? o->sheetName : "null") + "'," +
                 std::to_string(o->sheetNumber) + "," + std::to_string(o->flags) + "," +
                 std::to_string(o->rowCount) + "," + std::to_string(o->columnCount) + "," +
                 std::to_string(o->firstRow) + "," + std::to_string(o->firstColumn);
        // Writes the labels even when the host answers with an error, which the last part of the
        // test relies on.
        if (o->textOut) o->textOut->Assign("Etiketten");
        return false;
    };
    log.Layout(kReqDataSetObject, 1020, {LogParam::Text, 0, LogParam::Pointer, 0});
    ASSERT_EQ(Run({"VAR A = 0"}, &chain.Access()), 0);
    // Flags default to 4. For an array the bits 1 and 2 are cleared and 4 is set: 3 becomes 4, and
    // 0x13 becomes 0x10 + 4 = 20. A sheet given by name leaves the sheet number at 1. In the
    // second case the arguments 10, 20, 1, 2 fill column count, row count, first column and first
    // row.
    const struct {
        const char* call;
        const char* log;
        const char* record;
    } cases[] = {
        {"?DS(1).OPENXLS(\"tab\")", "16/0/'tab.xls'/p/1020", "set,-,-,'',1,4,-1,-1,0,0"},
        // a and c are the columns, b and d the rows.
        {"?DS(2).OPENXLS(\"t.xlsx\", 3, 7, 10, 20, 1, 2)", "16/1/'t.xlsx'/p/1020",
         "set,-,-,'',3,7,20,10,2,1"},
        {"?DS(1).OPENXLS(\"t\", \"Blatt2\")", "16/0/'t.xls'/p/1020",
         "set,-,-,'Blatt2',1,4,-1,-1,0,0"},
        // Into an array only Z is read: X and Y are cleared, Z set.
        {"?A.OPENXLS(\"t\", 2, 3)", "16/0/'t.xls'/p/1020", "-,array,-,'',2,4,-1,-1,0,0"},
        {"?A.OPENXLS(\"t\", 1, 0x13)", "16/0/'t.xls'/p/1020", "-,array,-,'',1,20,-1,-1,0,0"},
        {"?N.OPENXLS(\"t\")", "16/0/'t.xls'/p/1020", "-,array,-,'',1,4,-1,-1,0,0"},
    };
    for (const auto& c : cases) {
        record.clear();
        EXPECT_EQ(Outcome(c.call), "1") << c.call;
        EXPECT_EQ(log.Text(), c.log) << c.call;
        EXPECT_EQ(record, c.record) << c.call;
    }
    // The number variable has become an array variable.
    EXPECT_EQ(Var("N").type, kCmdArrayVar);

    // The eighth argument names a variable for the labels found beside the numbers; without it the
    // record has no text target.
    EXPECT_EQ(Outcome("?DS(1).OPENXLS(\"t\", , , , , , , S)"), "1");
    EXPECT_EQ(record, "set,-,out,'',1,4,-1,-1,0,0");
    EXPECT_EQ(Outcome("?S"), "Etiketten");
    // An error the host has reported leaves the text variable alone.
    ASSERT_EQ(Run({"S = \"alt\""}, &chain.Access()), 0);
    // The labels were written to the record's string before the answer -1, so S can keep its text
    // only if it is assigned after the answer has been checked.
    host.Answer(kReqDataSetObject, {-1});
    EXPECT_EQ(Outcome("?DS(1).OPENXLS(\"t\", , , , , , , S)"), "-1");
    EXPECT_EQ(Outcome("?S"), "alt");

    RunTable({
        {"?DS(1).OPENXLS(\"t\", 1, 2, 3, 4, 5, 6, S, 8)", "", "!Zu viele Parameter!"},
        {"?DS(1).OPENXLS(\"t\", , , , , , , 3)", "",
         "!Die Zuweisung eines Strings ist hier nicht möglich!"},
        {"?UH.OPENXLS(\"t\")", "",
         "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
    });
}

// What the fake clipboard delivers: a text or an array, and the masks it was asked
// with.
struct Clipboard {
    // Also the answer to the request: it tells the script which of the two contents was delivered.
    int32_t kind = kPastedText;
    std::string text;
    std::vector<double> values;
    int32_t type = kArryDouble;
    std::vector<int32_t> masks;

    // Delivers the content in the place that belongs to its kind, a string behind the third
    // parameter or an array slot behind the first, and records the mask from the second parameter.
    bool Serve(CmdRequest& r) {
        if (r.type != kReqPaste) return false;
        masks.push_back(int32_t(r.param2));
        if (kind == kPastedText) reinterpret_cast<NewStr*>(r.param3)->Assign(text.c_str());
        if (kind == kPastedArray) {
            Arry& a = *reinterpret_cast<CmdPasteSlots*>(r.param1)->array;
            // The type is set even when there are no values, so an empty array is delivered with a
            // type but without dimensions.
            a.SetElementType(type);
            if (!values.empty()) {
                // The values are first placed in an array of doubles and then copied with
                // conversion, so the same list can be delivered as int32.
                Arry d(kArryDouble);
                d.Construct1D(kArryDouble, int32_t(values.size()));
                std::copy(values.begin(), values.end(), reinterpret_cast<double*>(d.Data()));
                a.CopyConstruct(d, type, 0);
            }
        }
        r.result = kind;
        return true;
    }
};

// A variable's value as text: a string, a number, or an array's sizes and values.
std::string Contents(const CmdValue& v) {
    char buffer[64];
    if (v.type == kCmdStringVar) return v.text ? v.text : "";
    if (v.type == kCmdNumRef) {
        std::snprintf(buffer, sizeof buffer, "%g", v.number);
        return buffer;
    }
    if (v.type != kCmdArrayVar || !v.array) return "?";
    const Arry& a = *v.array;
    // An array without dimensions prints as "()", apart from one that has a size.
    if (a.NumDims() == 0) return "()";
    std::string out = "(";
    for (int32_t i = 0; i < a.NumDims(); ++i)
        out += (i ? "," : "") + std::to_string(a.DimSize(i));
    out += ")";
    const char* sep = ":";
    // Elements are read as doubles whatever their type, so this is valid only for arrays of
    // doubles. The int32 paste below can show 7 and 8 only because the variable holds converted
    // values. The last index runs fastest.
    for (int32_t i = 0; i < a.Count(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%g", sep,
                      reinterpret_cast<const double*>(a.Data())[i]);
        out += buffer;
        sep = ",";
    }
    return out;
}

TEST_F(FileFunctionsTest, PasteTexts) {
    Clipboard clip;
    log.serve = [&](CmdRequest& r) { return clip.Serve(r); };
    ASSERT_EQ(Run({"VAR A", "ASSIGN(A, 9, 9, 9)"}, &chain.Access()), 0);
    // The rows build on each other, since a paste can change a variable's type. N starts as a
    // number and is asked for with mask 12; "1 2 3" turns it into an array, after which the mask
    // is 4 and a single number fills all three elements. Lines of "1 2", "3 4", "5" become two
    // columns of three, stored as 1,3,5 and then 2,4,0.
    const struct {
        const char* target;
        const char* text;
        const char* answer;
        const char* value;
        int32_t mask;
    } cases[] = {
        // A string variable takes the text as it is.
        {"S", "1 2", "8", "1 2", 5},
        {"N", "3,5", "1", "3.5", 12},
        {"N", "  -7.25\n", "1", "-7.25", 12},
        {"N", "1 2 3", "8", "(3):1,2,3", 12},
        {"N", "2", "1", "(3):2,2,2", 4},
        // No number at the start: text into what takes it.
        {"N", "Hallo 1", "8", "Hallo 1", 4},
        // One number fills an array.
        {"A", "4", "1", "(3):4,4,4", 4},
        // Lines of numbers become columns; the missing value is 0.
        {"A", "1 2\n3 4\n5", "8", "(2,3):1,3,5,2,4,0", 4},
        {"A", "1,5\t2,5\n3,5\t4,5", "8", "(2,2):1.5,3.5,2.5,4.5", 4},
        {"A", "1;2;3;4", "8", "(4):1,2,3,4", 4},
    };
    for (const auto& c : cases) {
        clip.text = c.text;
        clip.masks.clear();
        EXPECT_EQ(Outcome((std::string("?PASTE(") + c.target + ")").c_str()), c.answer) << c.text;
        EXPECT_EQ(Contents(Var(c.target)), c.value) << c.text;
        // The clipboard must be asked exactly once for each call, with a mask that depends on the
        // variable's type at that moment.
        ASSERT_EQ(clip.masks.size(), 1u);
        EXPECT_EQ(clip.masks[0], c.mask) << c.text;
    }
    clip.text = "kein Wert";
    EXPECT_EQ(Outcome("?PASTE(A)"), "8");
    // Text without numbers replaces the whole array, so A is a string variable from here on.
    EXPECT_EQ(Contents(Var("A")), "kein Wert");
}

TEST_F(FileFunctionsTest, PasteArraysAndDocuments) {
    Clipboard clip;
    clip.kind = kPastedArray;
    log.serve = [&](CmdRequest& r) { return clip.Serve(r); };
    ASSERT_EQ(Run({"VAR A", "ASSIGN(A, 9, 9, 9)"}, &chain.Access()), 0);
    clip.values = {1.5, 2.5};
    // The array takes the size of the pasted one: three elements become two.
    EXPECT_EQ(Outcome("?PASTE(A)"), "4");
    EXPECT_EQ(Contents(Var("A")), "(2):1.5,2.5");
    clip.type = kArryInt32;
    clip.values = {7, 8};
    EXPECT_EQ(Outcome("?PASTE(N)"), "4");
    EXPECT_EQ(Contents(Var("N")), "(2):7,8");
    clip.type = kArryDouble;
    clip.values.clear();
    EXPECT_EQ(Outcome("?PASTE(A)"), "4");
    // An empty array is still pasted and answered as an array; the old values do not remain.
    EXPECT_EQ(Contents(Var("A")), "()");

    log.serve = nullptr;
    log.Layout(kReqDataSetObject, 1029, {LogParam::Plain, 0, LogParam::Plain, 0});
    // A confirmed document paste returns a value that depends on the target: 32 for a data set, 49
    // for a plot, 52 for an image. DS(5) does not exist yet and is created by a request of its own
    // first. Literals and an unset handle are refused before the host is asked.
    RunTable({
        {"?DS(1).PASTE()", "16/0/0/0/1029", "32"},
        {"?PASTE(PW)", "12/6/0/0/1029", "49"},
        {"?PASTE(IW)", "15/5/0/0/1029", "52"},
        {"?PASTE(DS(5))", "9/4/0/0/0 16/4/0/0/1029", "32"},
        {"?PASTE(1)", "", "!In diesen Datentyp kann nicht eingefügt werden!"},
        {"?PASTE(\"x\")", "", "!In diesen Datentyp kann nicht eingefügt werden!"},
        {"?PASTE(UH)", "", "!In diesen Datentyp kann nicht eingefügt werden!"},
    });
    // When the host answers 0, the script gets 0 instead of the data set's 32.
    host.Answer(kReqDataSetObject, {0});
    EXPECT_EQ(Outcome("?DS(1).PASTE()"), "0");
}

} // namespace
