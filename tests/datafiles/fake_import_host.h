// A client stand-in for the import tests: a vector of data sets, scripted answers
// to the target dialog and the questions, and a record of what was shown.
#pragma once

#include "core/datasets/dset.h"
#include "datafiles/import_target.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Keeps its whole state in public members: a test sets the answers and limits first, runs the
// import against the host and then reads what was recorded.
class FakeImportHost : public ImportHost {
public:
    struct Answer {
        bool ok;
        int32_t number;
        bool overwrite;
    };

    int32_t DataSetCount() override { return static_cast<int32_t>(sets.size()); }
    DSetList* DataSetAt(int32_t index) override {
        if (index < 0 || index >= DataSetCount()) return nullptr;
        return sets[static_cast<size_t>(index)].get();
    }
    // Fills up every missing place, so index 2 on an empty host creates three sets. The limit is
    // compared with the index: a limit of 2 allows the indices 0 and 1.
    bool EnsureDataSet(int32_t index) override {
        if (index >= creationLimit) return false;
        while (DataSetCount() <= index)
            sets.push_back(std::make_unique<DSetList>());
        return true;
    }
    // Inserts an empty set before the index, and the later ones move up by one. Pointers from
    // DataSetAt stay valid, as just the owning pointers move. The index must lie between 0 and the
    // number of sets.
    bool FreeDataSetAt(int32_t index) override {
        if (DataSetCount() >= creationLimit) return false;
        sets.insert(sets.begin() + index, std::make_unique<DSetList>());
        return true;
    }
    int32_t CurrentTarget() override { return currentTarget; }
    bool AskTargetIndex(int32_t& number, int32_t max, bool& overwrite) override {
        // The proposed number has to be recorded before the answer overwrites it. With no answer
        // left the dialog counts as cancelled, and number and overwrite stay as they were.
        dialogStarts.push_back(number);
        lastMax = max;
        if (targetAnswers.empty()) return false;
        const Answer answer = targetAnswers.front();
        targetAnswers.pop_front();
        number = answer.number;
        overwrite = answer.overwrite;
        return answer.ok;
    }
    int32_t AskYesNoCancel(const char* heading, const char* text) override {
        questions.push_back(std::string(heading) + "|" + text);
        return questionAnswer;
    }
    void ShowError(const char* text) override { errors.push_back(text); }
    void DataSetCreationError(const char* text) override {
        errors.push_back(std::string("creation: ") + text);
    }
    void RefreshDataSetViews(int32_t) override { ++refreshes; }
    void MarkDataSet(int32_t index, bool changed) override {
        if (DSetList* set = DataSetAt(index)) set->SetFlag(changed, DSetList::kModified);
    }
    void PropagateDataSet(int32_t, int32_t) override { ++propagations; }
    void SetDataSetTexts(int32_t index, const char* name, const char* source) override {
        // Both lists grow to the number of sets first, so the index must belong to an existing
        // set.
        names.resize(static_cast<size_t>(DataSetCount()));
        sources.resize(static_cast<size_t>(DataSetCount()));
        names[static_cast<size_t>(index)] = name;
        sources[static_cast<size_t>(index)] = source;
    }

    std::vector<std::unique_ptr<DSetList>> sets;
    // Lowering this makes the creation of sets fail.
    int32_t creationLimit = 1 << 20;
    int32_t currentTarget = 0;
    std::deque<Answer> targetAnswers;
    std::vector<int32_t> dialogStarts;
    int32_t lastMax = 0;
    int32_t questionAnswer = 7; // IDNO
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    std::vector<std::string> names;
    std::vector<std::string> sources;
    int32_t refreshes = 0;
    int32_t propagations = 0;
};
