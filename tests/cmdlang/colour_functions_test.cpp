// The colour built-ins run as statements against the recording host, and the
// channel operations on colour arrays that the channel loops and SETCOLOR use.
#include "cmdlang/builtins/colour_functions.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double Pattern(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

uint64_t BitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// A one-dimensional double array of the values.
Arry Vector(std::vector<double> values) {
    Arry a(kArryDouble);
    a.Construct1D(kArryDouble, int32_t(values.size()));
    std::memcpy(a.FirstPtr(), values.data(), values.size() * sizeof(double));
    return a;
}

std::vector<double> Elements(const Arry& a) {
    Arry copy(kArryDouble);
    copy.CopyConstruct(a, kArryDouble, 0);
    const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
    return std::vector<double>(p, p + copy.Count());
}

class ColourFunctionsTest : public ScriptTest {
protected:
    static void Reshape(const char* name, std::vector<int32_t> sizes) {
        Var(name).array->SetDimsN(int32_t(sizes.size()), sizes.data());
    }
};

TEST_F(ColourFunctionsTest, EightBitChannelsOfNumbers) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"?RED(-16777216 + 255), ?ALPHA(-16777216 + 255), ?GREEN(-16777216 + 255)", "255|255|0"},
        {"?RED(197121), ?GREEN(197121), ?BLUE(197121), ?ALPHA(197121)", "1|2|3|0"},
        {"?GREY(255), ?GREY(65280), ?GREY(16711680)", "76.245|149.682|29.07"},
        {"?COLOR(197121, 2), ?COLOR(197121, -1) == GREY(197121), ?COLOR(197121, 3.9)", "3|1|0"},
        {"?RGB(1, 2, 3), ?RGB(0, 0, 0, 255) == -16777216, ?RGB(300, -1, 0, 0)", "197121|1|65535"},
        {"?RGB(7, -1, -1, -1) == 117901063, ?RGB(-2, 9, 0, 0), ?RGB(0, -1.4, 0, 0)", "1|2313|0"},
        {"?RGB(5, -4, 0, -3)", "5"}, // names a negative number or an omitted one: nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print({c.text}), c.printed) << c.text;
    }
}

TEST_F(ColourFunctionsTest, EightBitColoursOfArrays) {
    ASSERT_EQ(Failure({"VAR A, B, RES", "ASSIGN(A, 0, 100, 300, -1)"}), "");
    // One array supplying red, green and blue gives grey colours; values above 255
    // are clamped, negative ones keep their low byte.
    ASSERT_EQ(Failure({"RES = RGB(A, -1, -1, 0)"}), "");
    EXPECT_EQ(Elements(*Var("RES").array),
              (std::vector<double>{0, 100 * 65793.0, 255 * 65793.0, 255 * 65793.0}));
    // A scalar alpha is added to every element.
    ASSERT_EQ(Failure({"ASSIGN(A, 1, 2)", "RES = RGB(A, 0, 0, 128)"}), "");
    EXPECT_EQ(Elements(*Var("RES").array), (std::vector<double>{-2147483647.0, -2147483646.0}));
    // Two arrays add up; the channels come back out element-wise.
    ASSERT_EQ(Failure({"ASSIGN(B, 7, 8)", "RES = RGB(A, B, A, B)"}), "");
    EXPECT_EQ(Print({"?ARRSUM(RED(RES)), ?ARRSUM(GREEN(RES)), ?ARRSUM(ALPHA(RES)), "
                     "?ARRSUM(COLOR(RES, 2))"}),
              "3|15|15|3");
    ASSERT_EQ(Failure({"RES = ALPHA(RGB(0, 0, 0, B))"}), "");
    EXPECT_EQ(Elements(*Var("RES").array), (std::vector<double>{7, 8}));
    ASSERT_EQ(Failure({"RES = GREY(A)"}), "");
    EXPECT_EQ(Elements(*Var("RES").array), (std::vector<double>{0.299, 0.598}));
}

TEST_F(ColourFunctionsTest, SixteenBitColours) {
    EXPECT_EQ(Print({"VAR CC = RGB16(1, 2, 3, 4)",
                     "?RED16(CC), ?GREEN16(CC), ?BLUE16(CC), ?ALPHA16(CC)"}),
              "1|2|3|4");
    EXPECT_EQ(BitsOf(Var("CC").number), 0x0004000300020001ull);
    // A negative number naming a number leaves the blank word; omitted words are 0.
    EXPECT_EQ(
        Print({"?ALPHA16(RGB16(0, 0, 0, -1)), ?ALPHA16(RGB16(1, 2, 3)), ?RED16(RGB16(70000))"}),
        "49037|0|65535");
    EXPECT_EQ(Print({"?GREY16(RGB16(1000, 0, 0)), ?COLOR16(RGB16(0, 9), 1), ?COLOR16(CC, -1) == "
                     "GREY16(CC)"}),
              "299|9|1");
    // Arrays: the first array's shape filled with the scalar words, array words
    // clamped to 0 .. 65535; a negative number names an array argument.
    ASSERT_EQ(Failure({"VAR A, RES", "ASSIGN(A, -5, 2, 70000)", "RES = RGB16(A, -1, 7, -1)"}), "");
    const std::vector<double> colours = Elements(*Var("RES").array);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(BitsOf(colours[0]), 0x0000000700000000ull);
    EXPECT_EQ(BitsOf(colours[1]), 0x0002000700020002ull);
    EXPECT_EQ(BitsOf(colours[2]), 0xFFFF0007FFFFFFFFull);
    ASSERT_EQ(Failure({"RES = BLUE16(RGB16(0, 0, A))"}), "");
    EXPECT_EQ(Elements(*Var("RES").array), (std::vector<double>{0, 2, 65535}));
}

TEST_F(ColourFunctionsTest, ColourMatrices) {
    ASSERT_EQ(
        Failure({"VAR ID, SW, TWO, SMALL, COL", "ASSIGN(ID, 1, 0, 0, 0, 1, 0, 0, 0, 1)",
                 "ASSIGN(SW, 0, 0, 1, 0, 1, 0, 1, 0, 0)", "ASSIGN(TWO, 2, 0, 0, 0, 2, 0, 0, 0, -1)",
                 "ASSIGN(SMALL, 1, 0, 0, 0, 1, 0)"}),
        "");
    Reshape("ID", {3, 3});
    Reshape("SW", {3, 3});
    Reshape("TWO", {3, 3});
    Reshape("SMALL", {2, 3});
    // The identity drops alpha; swapping red and blue; results clamp at 255 and 0.
    EXPECT_EQ(Print({"?XRGB(RGB(1, 2, 3, 200), ID) == RGB(1, 2, 3), ?XRGB(RGB(1, 2, 3), SW) == "
                     "RGB(3, 2, 1)"}),
              "1|1");
    EXPECT_EQ(Print({"?XRGB(RGB(200, 100, 50), TWO) == RGB(255, 200, 0)"}), "1");
    // XRGB16 keeps word 3.
    EXPECT_EQ(
        Print({"VAR W = XRGB16(RGB16(1, 2, 3, 4), SW)", "?RED16(W), ?BLUE16(W), ?ALPHA16(W)"}),
        "3|1|4");
    // An array in a plain call gives a copy; in object notation it changes itself.
    ASSERT_EQ(Failure({"ASSIGN(COL, 197121, 255)", "VAR RES = XRGB(COL, SW)"}), "");
    EXPECT_EQ(Elements(*Var("RES").array), (std::vector<double>{66051, 16711680}));
    EXPECT_EQ(Elements(*Var("COL").array), (std::vector<double>{197121, 255}));
    ASSERT_EQ(Failure({"COL.XRGB(SW)"}), "");
    EXPECT_EQ(Elements(*Var("COL").array), (std::vector<double>{66051, 16711680}));

    struct Case {
        const char* text;
        const char* message;
    };
    const Case failures[] = {
        {"XRGB(1, SMALL)", "Die Transformationsmatrix muss (mindestens) 3x3 Elemente groß sein!"},
        {"XRGB16(1, COL)", "Die Transformationsmatrix muss (mindestens) 3x3 Elemente groß sein!"},
        {"XRGB(1, 2)", "Diese Funktion benötigt ein Array als Parameter!"},
        {"XRGB(\"s\", ID)", "Numerischer Parameter erwartet!"},
    };
    for (const Case& c : failures) {
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
    }
}

TEST_F(ColourFunctionsTest, Failures) {
    ASSERT_EQ(Failure({"VAR A, B", "ASSIGN(A, 1, 2)", "ASSIGN(B, 1, 2, 3)"}), "");
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"RGB(-5, 0, 0, 0)", "Ungültiger Farbindex!"},
        {"RGB(0, 0, 0, -0.4)", "Ungültiger Farbindex!"},
        {"RGB16(-5)", "Ungültiger Farbindex!"},
        {"COLOR(1, 4)", "Ungültiger Farbindex!"},
        {"COLOR(1, -2)", "Ungültiger Farbindex!"},
        {"COLOR(1)", "Ungültiger Farbindex!"},
        {"COLOR16(1, +NAN)", "Ungültiger Farbindex!"},
        {"RGB(A, B)", "Alle Felder müssen dieselbe Form und Größe haben!"},
        {"RGB16(A, 0, B)", "Alle Felder müssen dieselbe Form und Größe haben!"},
        {"RED(\"s\")", "Numerischer Parameter erwartet!"},
        {"GREY16(DS(1))", "Numerischer Parameter erwartet!"},
        {"RGB(1, \"s\")", "Numerischer Parameter erwartet!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
    }
}

TEST(ColourChannelsTest, GetChannelsInPlace) {
    Arry a = Vector({197121, -16777216 + 255});
    ColorGetChannel8(a, 4); // no such channel: unchanged
    EXPECT_EQ(Elements(a), (std::vector<double>{197121, -16777216 + 255}));
    ColorGetChannel8(a, 3);
    EXPECT_EQ(Elements(a), (std::vector<double>{0, 255}));
    // An integer array keeps its type.
    Arry b(kArryInt32);
    b.CopyConstruct(Vector({197121}), kArryInt32, 0);
    ColorGetChannel8(b, 1);
    EXPECT_EQ(b.Type(), kArryInt32);
    EXPECT_EQ(Elements(b), (std::vector<double>{2}));
    Arry w = Vector({Pattern(0x0004000300020001ull)});
    ColorGetChannel16(w, 0);
    EXPECT_EQ(Elements(w), (std::vector<double>{1}));
}

TEST(ColourChannelsTest, SetChannelsOfEightBitColours) {
    // Same shape: the channel is replaced, values clamped to 0 .. 255.
    Arry target = Vector({197121, 197121, 197121});
    ColorSetChannel8(target, Vector({9, 300, -4}), 1);
    EXPECT_EQ(Elements(target), (std::vector<double>{0x030901, 0x03FF01, 0x030001}));
    // Alpha is written as well.
    ColorSetChannel8(target, Vector({255, 0, 1}), 3);
    EXPECT_EQ(Elements(target),
              (std::vector<double>{double(int32_t(0xFF030901u)), 0x03FF01, 0x01030001}));
    ColorSetChannel8(target, Vector({1, 1, 1}), 4);
    EXPECT_EQ(Elements(target)[1], 0x03FF01);
    // Another shape: the target takes the source's shape and the scaled values.
    ColorSetChannel8(target, Vector({2, 300}), 2);
    EXPECT_EQ(Elements(target), (std::vector<double>{2 * 65536.0, 300 * 65536.0}));
    // Integer targets keep their element type.
    Arry ints(kArryInt32);
    ints.CopyConstruct(Vector({0, 0}), kArryInt32, 0);
    ColorSetChannel8(ints, Vector({5, 6}), 0);
    EXPECT_EQ(ints.Type(), kArryInt32);
    EXPECT_EQ(Elements(ints), (std::vector<double>{5, 6}));
}

TEST(ColourChannelsTest, EveryRealElementTypeHoldsEightBitColours) {
    // Colours up to 24 bits fit every real type but the 8-bit one; values are read
    // and stored in the array's own type.
    for (int32_t type : {kArryInt32, kArryLong, kArryFloat, kArryDouble, kArryLongDouble}) {
        SCOPED_TRACE(type);
        Arry colours(type);
        colours.CopyConstruct(Vector({197121, 65280}), type, 0);
        Arry blue(type);
        blue.CopyConstruct(colours, type, 0);
        ColorGetChannel8(blue, 2);
        EXPECT_EQ(blue.Type(), type);
        EXPECT_EQ(Elements(blue), (std::vector<double>{3, 0}));
        Arry sources(type);
        sources.CopyConstruct(Vector({9, 255}), type, 0);
        ColorSetChannel8(colours, sources, 0);
        EXPECT_EQ(colours.Type(), type);
        EXPECT_EQ(Elements(colours), (std::vector<double>{197129, 65535}));
    }
}

TEST(ColourChannelsTest, SetChannelsOfSixteenBitColours) {
    Arry target = Vector({Pattern(0x0004000300020001ull)});
    ColorSetChannel16(target, Vector({70000}), 2);
    EXPECT_EQ(BitsOf(Elements(target)[0]), 0x0004FFFF00020001ull);
    ColorSetChannel16(target, Vector({-3}), 0);
    EXPECT_EQ(BitsOf(Elements(target)[0]), 0x0004FFFF00020000ull);
    ColorSetChannel16(target, Vector({5}), 4);
    EXPECT_EQ(BitsOf(Elements(target)[0]), 0x0004FFFF00020000ull);
    // Another shape: blank colours with the channel set.
    ColorSetChannel16(target, Vector({7, 8}), 1);
    const std::vector<double> reshaped = Elements(target);
    ASSERT_EQ(reshaped.size(), 2u);
    EXPECT_EQ(BitsOf(reshaped[0]), kBlankColor16 | 0x70000ull);
    EXPECT_EQ(BitsOf(reshaped[1]), kBlankColor16 | 0x80000ull);
    // A value sets one word everywhere from its low 16 bits.
    SetColorChannel(target, 0x12345, 3);
    EXPECT_EQ(BitsOf(Elements(target)[1]), 0x2345000000080000ull);
    SetColorChannel(target, 1, -1);
    EXPECT_EQ(BitsOf(Elements(target)[1]), 0x2345000000080000ull);
}

TEST_F(ColourFunctionsTest, ChannelLoopsUseTheChannelOperations) {
    ChannelLoopState* loop = nullptr;
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqChannelLoop) loop = reinterpret_cast<ChannelLoopState*>(r.param1);
        return false;
    };
    ASSERT_EQ(host.Run("VAR COL, LP, KN"), 0);
    ASSERT_EQ(host.Run("ASSIGN(COL, RGB(1, 2, 3, 4), RGB(5, 6, 7, 8)), COL.FORRGBA(LP, KN)"), 0)
        << host.LastError();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Elements(*Var("LP").array), (std::vector<double>{1, 5}));
    CmdFillArray(*Var("LP").array, 300);
    loop->Store();
    EXPECT_EQ(Elements(*Var("COL").array)[0], double(0x040302FF));
    // Alpha goes back too.
    while (loop->Next() && loop->channel != 3) {
    }
    loop->Load();
    EXPECT_EQ(Elements(*Var("LP").array), (std::vector<double>{4, 8}));
    CmdFillArray(*Var("LP").array, 9);
    loop->Store();
    EXPECT_EQ(Elements(*Var("COL").array),
              (std::vector<double>{double(0x090302FF), double(0x090706FF)}));
}

} // namespace
