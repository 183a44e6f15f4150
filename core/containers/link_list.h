// LinkList, an intrusive singly linked list with a count. A node is any record
// whose first field is the pointer to the next node; the list owns no node.
#pragma once

#include <cstddef>
#include <cstdint>

struct LinkNode {
    LinkNode* next;
};

class LinkList {
public:
    LinkNode* First() const { return first; }
    size_t Count() const { return count; }

    // Node i, null when i is not below the count.
    LinkNode* At(int64_t i) const;
    // Inserts the node as node i and returns i; a negative i or one above the count
    // appends (an appended node keeps its own next pointer). Null gives -1.
    int64_t InsertAt(LinkNode* node, int64_t i);
    // Unlinks node i and returns it; null when i is not below the count.
    LinkNode* RemoveAt(int64_t i);
    // Moves node `from` to position `to` (clamped to the last position) and returns
    // the new position; -1 when `from` is not below the count or equals the target.
    int64_t Move(int64_t from, int64_t to);

    template <typename T> T* At(int64_t i) const { return reinterpret_cast<T*>(At(i)); }

private:
    LinkNode* first = nullptr;
    size_t count = 0;
};
