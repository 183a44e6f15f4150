// NewStr: exact capacities, editing, bounded formatting and the byte layout of
// string lists.
#include "core/strings/new_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The list's bytes from the first link field to the last terminator.
std::vector<unsigned char> ListBytes(const NewStr& s) {
    const auto* first = reinterpret_cast<const unsigned char*>(s.Data()) - 4;
    return std::vector<unsigned char>(first, first + StrListSize(s.Data()));
}

int32_t LinkAt(const NewStr& s, int32_t offset) {
    int32_t link;
    std::memcpy(&link, s.Data() - 4 + offset, sizeof link);
    return link;
}

TEST(NewStr, ConstructionCapacitiesAreExact) {
    EXPECT_EQ(NewStr(10).Capacity(), 11u);
    EXPECT_STREQ(NewStr(10).Data(), "");
    EXPECT_EQ(NewStr::NewStrCopy("abc").Capacity(), 4u);
    EXPECT_EQ(NewStr::NewStrCopy(nullptr).Capacity(), 1u);
    EXPECT_STREQ(NewStr::NewStrCopy(nullptr).Data(), "");
    EXPECT_EQ(NewStr::NewStrCopy2("abc").Capacity(), 4u);

    const NewStr u = NewStr::NewStrFmtU("%u Werte", 4000000000u);
    EXPECT_STREQ(u.Data(), "4000000000 Werte");
    EXPECT_EQ(u.Capacity(), 8u + 14u);
    EXPECT_EQ(NewStr().Data(), nullptr);
    EXPECT_EQ(NewStr().Capacity(), 0u);
}

TEST(NewStr, FormattingNeverWritesBeyondTheBuffer) {
    // The caller promised a fit that does not hold: the text is cut instead.
    NewStr v;
    v.AssignFmtV(2, "%s", "a long text that does not fit"); // capacity 2 + 2 + 1
    EXPECT_EQ(v.Capacity(), 5u);
    EXPECT_STREQ(v.Data(), "a lo");

    NewStr a = NewStr::NewStrCopy("12345");
    a.AppendFmtV(1, "%s", "abcdefgh"); // grows to 1 + 5: capacity 7, room for one
    EXPECT_EQ(a.Capacity(), 7u);
    EXPECT_STREQ(a.Data(), "12345a");
}

TEST(NewStr, FormattingIgnoresTheProcessLocale) {
    // The process may run with a comma locale; numbers stay "C".
    NewStr s;
    s.AssignFmtD("%.1f", 2.5);
    EXPECT_STREQ(s.Data(), "2.5");
}

TEST(NewStr, AssignmentReusesOrReallocatesByTheStatedRule) {
    NewStr s(5); // capacity 6
    const char* buffer = s.Data();
    s.Assign("abcde");
    EXPECT_EQ(s.Data(), buffer);
    EXPECT_EQ(s.Capacity(), 6u);
    s.Assign("abcdef"); // length 6 is not below 6
    EXPECT_EQ(s.Capacity(), 7u);
    EXPECT_STREQ(s.Data(), "abcdef");
    s.Assign(nullptr);
    EXPECT_STREQ(s.Data(), "");
    EXPECT_EQ(s.Capacity(), 7u);

    s.AssignN("xyz", 10);
    EXPECT_EQ(s.Capacity(), 11u);
    EXPECT_STREQ(s.Data(), "xyz");
    s.AssignN("uvwxyz", 2);
    EXPECT_STREQ(s.Data(), "uv");
    s.AssignN(nullptr, 2);
    EXPECT_STREQ(s.Data(), "uv");

    s.AssignReserve("abc", 20);
    EXPECT_EQ(s.Capacity(), 24u);
    s.AssignFmtU("%u", 7); // 2 + 13 < 24: reused
    EXPECT_EQ(s.Capacity(), 24u);
    EXPECT_STREQ(s.Data(), "7");
    s.AssignFmtD("%g", 0.25); // 2 + 60 >= 24
    EXPECT_EQ(s.Capacity(), 63u);
    EXPECT_STREQ(s.Data(), "0.25");
    s.AssignFmtV(100, "%d", 12);
    EXPECT_EQ(s.Capacity(), 103u);

    s.ReserveDiscard(50);
    EXPECT_EQ(s.Capacity(), 103u);
    EXPECT_STREQ(s.Data(), "12");
    s.ReserveDiscard(200);
    EXPECT_EQ(s.Capacity(), 201u);
    EXPECT_STREQ(s.Data(), "");
}

TEST(NewStr, MoveCopyFreeAndDetach) {
    NewStr a = NewStr::NewStrCopy("abc");
    NewStr b;
    b.MoveFrom(a);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_STREQ(b.Data(), "abc");

    b.AppendItem("de");
    NewStr c;
    c.CopyFrom(b);
    EXPECT_EQ(c.Capacity(), b.Capacity());
    EXPECT_NE(c.Data(), b.Data());
    EXPECT_EQ(ListBytes(c), ListBytes(b));
    EXPECT_STREQ(c.ItemAt(1), "de");

    char* detached = c.Detach();
    EXPECT_EQ(c.Data(), nullptr);
    EXPECT_STREQ(detached, "abc");
    NewStr::FreeDetached(detached);

    b.Free();
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Capacity(), 0u);
}

TEST(NewStr, AppendingGrowsByExactlyTheRequest) {
    NewStr s;
    s.AppendN("abcdef", 3); // no buffer: grows to 3 + 0
    EXPECT_STREQ(s.Data(), "abc");
    EXPECT_EQ(s.Capacity(), 4u);
    s.AppendN("de", 10); // 2 + 3 >= 4: grows to 10 + 3, no doubling
    EXPECT_STREQ(s.Data(), "abcde");
    EXPECT_EQ(s.Capacity(), 14u);
    s.AppendN(nullptr, 3);
    EXPECT_STREQ(s.Data(), "abcde");

    s.AppendFmtU(" %u", 12); // grows to 3 + 5 + 13
    EXPECT_STREQ(s.Data(), "abcde 12");
    EXPECT_EQ(s.Capacity(), 22u);
    s.AppendFmtS("[%s]", nullptr);
    EXPECT_STREQ(s.Data(), "abcde 12[]");
    s.AppendFmtD("%.1f", 0.5); // grows to 4 + 10 + 60
    EXPECT_STREQ(s.Data(), "abcde 12[]0.5");
    EXPECT_EQ(s.Capacity(), 75u);

    // Appending the string to itself reads the old text, not freed memory.
    NewStr t = NewStr::NewStrCopy("xy");
    t.Append(t.Data());
    t.Append(t.Data());
    EXPECT_STREQ(t.Data(), "xyxyxyxy");
}

TEST(NewStr, GrowingKeepsOnlyTheFirstText) {
    // Appending nothing with room for `extra` more characters grows the buffer to
    // pos + extra, as every append does before it writes.
    NewStr s = NewStr::NewStrCopy("ab");
    s.AppendItem("cde");
    ASSERT_EQ(StrListCount(s.Data()), 2);
    s.AppendFmtV(1, "%s", ""); // 2 + 1: below the capacity, nothing changes
    EXPECT_EQ(StrListCount(s.Data()), 2);
    s.AppendFmtV(98, "%s", ""); // 2 + 98
    EXPECT_EQ(s.Capacity(), 101u);
    EXPECT_STREQ(s.Data(), "ab");
    EXPECT_EQ(s.Link(), 0);
    EXPECT_EQ(StrListCount(s.Data()), 1);
    EXPECT_EQ(s.ItemAt(1), nullptr);
    s.AppendFmtV(3, "%s", ""); // never shrinks
    EXPECT_EQ(s.Capacity(), 101u);
}

TEST(NewStr, PluralConstructors) {
    EXPECT_STREQ(NewStr::NewStrPlural("%u Datei||en| konnte||n| nicht gelesen werden", 1).Data(),
                 "1 Datei konnte nicht gelesen werden");
    EXPECT_STREQ(NewStr::NewStrPlural("%u Wert||e| konnte||n|", 3).Data(), "3 Werte konnten");
    NewStr s = NewStr::NewStrCopy("a|b|c|"); // stays: only the appended part is resolved
    s.AppendPlural(" %u Zeile||n|", 1);
    EXPECT_STREQ(s.Data(), "a|b|c| 1 Zeile");
}

TEST(NewStrList, AppendItemLinksByTheElementLayout) {
    NewStr s;
    s.AppendItem("ab");
    s.AppendItem("cde");
    ASSERT_EQ(StrListCount(s.Data()), 2);
    EXPECT_EQ(LinkAt(s, 0), 2); // 8 bytes
    EXPECT_STREQ(s.ItemAt(0), "ab");
    EXPECT_STREQ(s.ItemAt(1), "cde");
    EXPECT_EQ(s.ItemAt(2), nullptr);
    EXPECT_EQ(s.ItemAt(-1), nullptr);

    s.AppendItem("wxyz");
    s.AppendItem("");
    EXPECT_EQ(LinkAt(s, 8), 2);  // "cde": 3 characters, 8 bytes
    EXPECT_EQ(LinkAt(s, 16), 3); // "wxyz": 4 characters, 12 bytes
    EXPECT_EQ(LinkAt(s, 28), 0);
    EXPECT_EQ(StrListSize(s.Data()), 28 + 4 + 1);

    const std::vector<unsigned char> expected = {
        2, 0, 0, 0, 'a', 'b', 0,   0,               // "ab"
        2, 0, 0, 0, 'c', 'd', 'e', 0,               // "cde"
        3, 0, 0, 0, 'w', 'x', 'y', 'z', 0, 0, 0, 0, // "wxyz"
        0, 0, 0, 0, 0,                              // "", the last element
    };
    EXPECT_EQ(ListBytes(s), expected);

    const char* last = nullptr;
    EXPECT_EQ(StrListCount(s.Data(), &last), 4);
    EXPECT_EQ(last, s.Data() - 4 + 28);
    EXPECT_EQ(StrListCount(nullptr), 0);
    EXPECT_EQ(StrListSize(nullptr), 0);
}

TEST(NewStrList, AppendItemGrowsToTheRequiredSizeOnly) {
    NewStr s = NewStr::NewStrCopy("abc"); // capacity 4
    s.AppendItem("d", 10);
    // Size of the list: 8 + 4 + 2 = 14; capacity = 14 + 1 + 10.
    EXPECT_EQ(s.Capacity(), 25u);
    EXPECT_STREQ(s.ItemAt(1), "d");
    const char* buffer = s.Data();
    s.AppendItem("e"); // fits
    EXPECT_EQ(s.Data(), buffer);
    EXPECT_STREQ(s.ItemAt(2), "e");
    s.AppendItem(nullptr);
    EXPECT_STREQ(s.ItemAt(3), "");
    EXPECT_EQ(StrListCount(s.Data()), 4);
}

TEST(NewStrList, AppendListAndAssignList) {
    NewStr a;
    a.AppendItem("eins");
    a.AppendItem("zwei");
    NewStr b;
    b.AppendItem("drei");
    b.AppendItem("vier");

    NewStr copy;
    copy.AssignList(a.Data());
    EXPECT_EQ(copy.Capacity(), static_cast<uint32_t>(StrListSize(a.Data())));
    EXPECT_EQ(ListBytes(copy), ListBytes(a));

    a.AppendList(b.Data());
    ASSERT_EQ(StrListCount(a.Data()), 4);
    EXPECT_STREQ(a.ItemAt(0), "eins");
    EXPECT_STREQ(a.ItemAt(1), "zwei");
    EXPECT_STREQ(a.ItemAt(2), "drei");
    EXPECT_STREQ(a.ItemAt(3), "vier");
    EXPECT_EQ(StrListSize(a.Data()), 12 + 12 + 12 + 9);

    NewStr empty;
    empty.AppendList(b.Data());
    EXPECT_EQ(ListBytes(empty), ListBytes(b));

    a.AppendList(a.Data()); // a list appended to itself
    EXPECT_EQ(StrListCount(a.Data()), 8);
    EXPECT_STREQ(a.ItemAt(7), "vier");

    copy.AssignList(nullptr);
    EXPECT_EQ(copy.Data(), nullptr);
}

TEST(NewStrList, EditingTheFirstTextNeverDamagesTheList) {
    NewStr s;
    s.AppendItem("ab");
    s.AppendItem("cd");
    s.AppendItem("ef", 40);
    // Shorter or within the first element's room: the list stays.
    s.Assign("x");
    EXPECT_EQ(StrListCount(s.Data()), 3);
    EXPECT_STREQ(s.ItemAt(1), "cd");
    // Longer than the first element's room: the list is given up, as growing the
    // buffer gives it up.
    s.Append("yzuvw");
    EXPECT_STREQ(s.Data(), "xyzuvw");
    EXPECT_EQ(StrListCount(s.Data()), 1);
}

TEST(NewStrList, CheckedSizeRejectsDamagedLists) {
    NewStr s;
    s.AppendItem("abc");
    s.AppendItem("defgh");
    const char* block = s.Data() - 4;
    const int32_t size = StrListSize(s.Data());
    EXPECT_EQ(StrListCheckedSize(block, size), size);
    EXPECT_EQ(StrListCheckedSize(block, size + 10), size);
    EXPECT_EQ(StrListCheckedSize(block, size - 1), -1);

    std::vector<char> bad(block, block + size);
    const int32_t far = 1000;
    std::memcpy(bad.data(), &far, 4);
    EXPECT_EQ(StrListCheckedSize(bad.data(), size), -1);
    const int32_t negative = -2;
    std::memcpy(bad.data(), &negative, 4);
    EXPECT_EQ(StrListCheckedSize(bad.data(), size), -1);
}

} // namespace
