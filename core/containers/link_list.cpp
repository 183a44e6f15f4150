// The intrusive singly linked list; the count bounds every walk.
#include "core/containers/link_list.h"

// Chains caller-owned nodes through their own next pointers, with the count, not a null link,
// marking the end. Insertion, removal and moving all find their neighbours through this walk from
// the first node.
LinkNode* LinkList::At(int64_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= count) return nullptr;
    LinkNode* node = first;
    for (int64_t k = 0; k < i; ++k)
        node = node->next;
    return node;
}

int64_t LinkList::InsertAt(LinkNode* node, int64_t i) {
    if (!node) return -1;
    if (i < 0 || static_cast<size_t>(i) > count) i = static_cast<int64_t>(count);
    // Has to run before the predecessor is relinked, or At(i) would return the node itself and
    // close a loop.
    if (static_cast<size_t>(i) < count) node->next = At(i);
    if (i == 0) {
        first = node;
    } else {
        At(i - 1)->next = node;
    }
    ++count;
    return i;
}

LinkNode* LinkList::RemoveAt(int64_t i) {
    if (i < 0 || static_cast<size_t>(i) >= count) return nullptr;
    LinkNode* node;
    if (i == 0) {
        node = first;
        first = node->next;
    } else {
        LinkNode* before = At(i - 1);
        node = before->next;
        before->next = node->next;
    }
    --count;
    if (count == 0) first = nullptr;
    return node;
}

int64_t LinkList::Move(int64_t from, int64_t to) {
    if (from < 0 || static_cast<size_t>(from) >= count) return -1;
    const auto last = static_cast<int64_t>(count) - 1;
    if (to < 0 || to > last) to = last;
    if (from == to) return -1;
    LinkNode* node = RemoveAt(from);
    // The count is already one lower here, so equality means an append, which would otherwise keep
    // the stale link.
    if (to == static_cast<int64_t>(count)) node->next = nullptr;
    return InsertAt(node, to);
}
