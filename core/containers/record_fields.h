// Field tables between a stored record and the class that works with it: each
// field is listed once, as a pair of members, and the one list copies in both
// directions, so a field added to one direction cannot be forgotten in the other.
//
//   using LayerFields = RecordFields<
//       Field<&LayerParams::thickness, &LayerRecord::thickness>,
//       ArrayField<&LayerParams::carrier, &LayerRecord::carrier>>;
//   LayerFields::ToRecord(params, record);
//   LayerFields::FromRecord(record, params);
//
// The record may be byte-packed: members are read and written by value through
// memcpy, never bound to references or loaded as aligned values. Values convert with static_cast
// where the two types differ (a bool flag stored as a 16-bit word, a float kept as a double).
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace record_fields_detail {

template <auto Member> struct MemberOf;
template <class Owner, class Type, Type Owner::*Member> struct MemberOf<Member> {
    using OwnerType = Owner;
    using ValueType = Type;
};

// Packed members may sit at any address: values move through memcpy, never
// through a typed load or store that assumes the type's alignment.
template <class T> T Load(const void* where) {
    T value;
    std::memcpy(&value, where, sizeof value);
    return value;
}
template <class T> void Store(void* where, T value) {
    std::memcpy(where, &value, sizeof value);
}
// The address of element i of an array member, without touching the element.
template <class T> const void* Element(const T* array, std::size_t i) {
    return reinterpret_cast<const char*>(array) + i * sizeof(std::remove_extent_t<T>);
}
template <class T> void* Element(T* array, std::size_t i) {
    return reinterpret_cast<char*>(array) + i * sizeof(std::remove_extent_t<T>);
}

} // namespace record_fields_detail

// One plain field: the class's member and the record's member.
template <auto ClassMember, auto RecordMember> struct Field {
    using Class = typename record_fields_detail::MemberOf<ClassMember>::OwnerType;
    using Record = typename record_fields_detail::MemberOf<RecordMember>::OwnerType;
    using RecordValue = typename record_fields_detail::MemberOf<RecordMember>::ValueType;
    using ClassValue = typename record_fields_detail::MemberOf<ClassMember>::ValueType;

    static void ToRecord(const Class& from, Record& to) {
        record_fields_detail::Store(
            &(to.*RecordMember),
            static_cast<RecordValue>(record_fields_detail::Load<ClassValue>(&(from.*ClassMember))));
    }
    static void FromRecord(const Record& from, Class& to) {
        record_fields_detail::Store(&(to.*ClassMember),
                                    static_cast<ClassValue>(record_fields_detail::Load<RecordValue>(
                                        &(from.*RecordMember))));
    }
};

// A fixed array of values on both sides, copied element by element (as many as
// the shorter array holds).
template <auto ClassMember, auto RecordMember> struct ArrayField {
    using Class = typename record_fields_detail::MemberOf<ClassMember>::OwnerType;
    using Record = typename record_fields_detail::MemberOf<RecordMember>::OwnerType;
    using ClassArray = typename record_fields_detail::MemberOf<ClassMember>::ValueType;
    using RecordArray = typename record_fields_detail::MemberOf<RecordMember>::ValueType;
    using ClassElement = std::remove_extent_t<ClassArray>;
    using RecordElement = std::remove_extent_t<RecordArray>;
    static constexpr std::size_t kCount = std::extent_v<ClassArray> < std::extent_v<RecordArray>
                                              ? std::extent_v<ClassArray>
                                              : std::extent_v<RecordArray>;

    static void ToRecord(const Class& from, Record& to) {
        for (std::size_t i = 0; i < kCount; ++i)
            record_fields_detail::Store(
                record_fields_detail::Element(&(to.*RecordMember), i),
                static_cast<RecordElement>(record_fields_detail::Load<ClassElement>(
                    record_fields_detail::Element(&(from.*ClassMember), i))));
    }
    static void FromRecord(const Record& from, Class& to) {
        for (std::size_t i = 0; i < kCount; ++i)
            record_fields_detail::Store(
                record_fields_detail::Element(&(to.*ClassMember), i),
                static_cast<ClassElement>(record_fields_detail::Load<RecordElement>(
                    record_fields_detail::Element(&(from.*RecordMember), i))));
    }
};

// The list of a record's fields; copies all of them in one direction.
template <class... Fields> struct RecordFields {
    template <class Class, class Record> static void ToRecord(const Class& from, Record& to) {
        (Fields::ToRecord(from, to), ...);
    }
    template <class Record, class Class> static void FromRecord(const Record& from, Class& to) {
        (Fields::FromRecord(from, to), ...);
    }
};
