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
// The record may be byte-packed: members are read and written by value, never
// bound to references. Values convert with static_cast where the two types differ
// (a bool flag stored as a 16-bit word, a float kept as a double).
#pragma once

#include <cstddef>
#include <type_traits>

namespace record_fields_detail {

template <auto Member> struct MemberOf;
template <class Owner, class Type, Type Owner::*Member> struct MemberOf<Member> {
    using OwnerType = Owner;
    using ValueType = Type;
};

} // namespace record_fields_detail

// One plain field: the class's member and the record's member.
template <auto ClassMember, auto RecordMember> struct Field {
    using Class = typename record_fields_detail::MemberOf<ClassMember>::OwnerType;
    using Record = typename record_fields_detail::MemberOf<RecordMember>::OwnerType;
    using RecordValue = typename record_fields_detail::MemberOf<RecordMember>::ValueType;
    using ClassValue = typename record_fields_detail::MemberOf<ClassMember>::ValueType;

    static void ToRecord(const Class& from, Record& to) { to.*RecordMember = static_cast<RecordValue>(from.*ClassMember); }
    static void FromRecord(const Record& from, Class& to) {
        to.*ClassMember = static_cast<ClassValue>(from.*RecordMember);
    }
};

// A fixed array of values on both sides, copied element by element (as many as
// the shorter array holds).
template <auto ClassMember, auto RecordMember> struct ArrayField {
    using Class = typename record_fields_detail::MemberOf<ClassMember>::OwnerType;
    using Record = typename record_fields_detail::MemberOf<RecordMember>::OwnerType;
    using ClassArray = typename record_fields_detail::MemberOf<ClassMember>::ValueType;
    using RecordArray = typename record_fields_detail::MemberOf<RecordMember>::ValueType;
    static constexpr std::size_t kCount = std::extent_v<ClassArray> < std::extent_v<RecordArray>
                                              ? std::extent_v<ClassArray>
                                              : std::extent_v<RecordArray>;

    static void ToRecord(const Class& from, Record& to) {
        for (std::size_t i = 0; i < kCount; ++i)
            (to.*RecordMember)[i] = static_cast<std::remove_extent_t<RecordArray>>((from.*ClassMember)[i]);
    }
    static void FromRecord(const Record& from, Class& to) {
        for (std::size_t i = 0; i < kCount; ++i)
            (to.*ClassMember)[i] = static_cast<std::remove_extent_t<ClassArray>>((from.*RecordMember)[i]);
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
