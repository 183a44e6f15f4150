// FitModel, the fit model of one curve-fit window: which catalogue model it is,
// its parameters with free flags and names (held by its formula function), the
// engine that fits them, an undo history of parameter values, the label format of
// the fit curve, and the conversion to and from the model part of the fit record.
#pragma once

#include "fit/models/fit_function_desc.h"
#include "fit/models/fit_model_record.h"
#include "cmdlang/user_function.h"

#include <cstdint>
#include <memory>
#include <string>

class Arry;
class FitModel;
class xdfile;
class LevenMarqFit;
class LSqLinearFit;
class ProgressInfo;

// The undo ring of parameter values: up to 20 earlier value sets.
struct ParamHistory {
    static constexpr int32_t kSlots = 20;

    int32_t count = 0;
    int32_t next = 0;
    double slots[kSlots][UserFunction::kFitCapacity] = {};
    // The parameter count at the last push.
    int32_t rememberedCount = 0;

    // Stores the list's values; a changed parameter count empties the ring first.
    void Push(const UserFunctionParams& list);
    // Restores the latest values into the list; returns the number of entries held
    // before (0 when empty, and always 0 after the parameter count changed).
    int32_t Pop(UserFunctionParams& list);
    void Clear() { count = next = 0; }
};

// The formula function of a fit model: for the user-defined model the compiled
// formula; for every model the parameter list and the undo history.
class UserFitFunction : public UserFunction {
public:
    explicit UserFitFunction(FitModel* owner) : UserFunction("x", "y"), owner(owner) {}

    // Compiles the text; false (error text in the compiled expression, model
    // unchanged) when it fails, yields no parameter, or keepValues meets a changed
    // parameter count. On success the owner becomes the user-defined model and its
    // engine is rebuilt (with a fresh history when the model changed).
    bool SetDefinition(const char* text, bool keepValues) override;
    // As UserFunction's, accepting 1 to 29 declared variables: 0 gives "Mindestens
    // 1 Parameter muss angegeben werden!", 30 or more "Zu viele Parameter" (-1).
    int32_t TakeParameters(const int32_t* declared, int32_t count, bool checkOnly) override;

    FitModel* owner;
    ParamHistory history;
};

class FitModel {
public:
    static constexpr double kDefaultVariation = 1.01;
    static constexpr int32_t kDefaultDigits = 5;
    static constexpr int32_t kDefaultIterations = 3;

    // A model of the descriptor (null: no model yet, key 0). The parameters are
    // laid out afterwards: InitDefaults, and while it returns true SetSize with the
    // component count and InitDefaults again.
    explicit FitModel(const FitFunctionDesc* desc);
    ~FitModel();
    FitModel(const FitModel&) = delete;
    FitModel& operator=(const FitModel&) = delete;

    static std::unique_ptr<FitModel> ConstructFromDesc(const FitFunctionDesc* desc);
    // The user-defined model with the formula text; the caller checks
    // Formula().compiled.ErrorText() and discards the model when it is not empty.
    static std::unique_ptr<FitModel> ConstructUser(const char* text);

    // Fixed-size models: default values and flags, engine; false. Sized models
    // without parameters: true (SetSize is due); with parameters: engine; false.
    bool InitDefaults();
    // Lays out the parameters for a component count within sizeMin..sizeMax.
    void SetSize(int32_t size);
    // Definition text and label format from the descriptor, new engine, change
    // marks cleared. Returns 0 with resetHistory, else the parameter count; the
    // history is emptied when that differs from its remembered count.
    int32_t RebuildEngine(bool resetHistory);

    // --- Parameters.
    int32_t ParamCount() const { return formula.params.count; }
    double* Values() { return formula.params.values.data(); }
    // The free flags, read only: a flag is changed through SetFree, so that the
    // engine learns of it.
    const int16_t* Flags() const { return formula.params.flags.data(); }
    // The display name of parameter i; "(unbekannt)" out of range.
    const char* ParamName(int32_t i) const;
    // False for the auxiliary constants that can never be freed.
    bool IsFittable(int32_t i) const;
    // Stores the flag (nonzero = free); false when it already had that state.
    bool SetFree(int32_t i, bool free);
    // Marks that values were changed from outside: the next run restarts.
    void ValuesChanged() { restartNeeded = 1; }
    // Restores the values before the last run; returns the history's entry count
    // before (0 when there was nothing to undo).
    int32_t Undo();

    // --- Fitting and evaluation.
    // One run on the data (W null = unweighted): returns the Levenberg-Marquardt
    // steps performed (0 when the engine reported an abort), -1 for a linear fit.
    // Raises MathError "Es ist kein Parameter zur Anpassung freigegeben!" when a
    // non-linear model has no free parameter after a flag change; engine errors
    // pass through. A progress object shows the steps of a non-linear fit and may
    // cancel it (the result is then 0, the parameters the best ones so far).
    int32_t Run(int32_t maxIterations, const Arry* x, const Arry* y, const Arry* w,
                double tolerance, ProgressInfo* progress = nullptr);
    // The weighted sum of squared residuals of the last run, at the parameters it
    // ended with, over its data; -1 before the first run of the engine. The
    // engines keep no hold on the run's arrays, so the value stays sound after
    // they are gone.
    double ChiSquare();
    // The model over the one-dimensional X into result.
    void EvalArray(const Arry& x, Arry& result);

    // --- Texts.
    uint16_t Key() const { return part.key; }
    const FitFunctionDesc* Desc() const { return desc; }
    const char* Title() const { return part.title; }
    const char* LabelFormat() const { return part.labelFormat; }
    void SetName(const char* text);
    void SetLabelFormat(const char* text);
    // Expands a label format (null: the model's) into out; returns the length, or
    // -1 when it did not fit (out then holds capacity - 1 characters).
    int32_t FormatLabel(char* out, int32_t capacity, const char* format) const;
    int32_t FormatLabelStr(std::string& out, const char* format) const;
    // The part of the label format that belongs to parameter i; returns its length,
    // 0 when the format does not refer to the parameter.
    int32_t FindParamLabel(int32_t i, char* out, int32_t capacity) const;

    // --- The record.
    // Writes the model part (size must be 898: else "ERR_SZ"); null on success.
    const char* ExportRecord(void* record, int32_t size, int16_t dataSetRecord);
    // Reads the model part (size 898, else "ERR_SZ"; "Fitfunktion nicht
    // identifizierbar!" for an unknown key); the model is unchanged on failure.
    const char* LoadRecord(const void* record, int32_t size);
    // The user formula that follows a record of the user-defined model: read from
    // the container's next strings record (type 31) after its current entry and
    // compiled while the loaded values and flags are kept. Returns the container's
    // or the formula's error text, null on success.
    const char* LoadUserFormula(xdfile& container);
    // The same with the formula text at hand.
    const char* LoadUserFormula(const char* text);

    UserFitFunction& Formula() { return formula; }
    LevenMarqFit* NonLinearEngine() const { return nonLinearEngine.get(); }
    LSqLinearFit* LinearEngine() const { return linearEngine.get(); }
    ParamHistory& History() { return formula.history; }

    // A flag was changed since the engine last took them (through SetFree, or
    // written into the formula's parameter list directly).
    bool MaskChanged() const { return maskChanged != 0 || MaskDiffersFromEngine(); }
    bool RestartNeeded() const { return restartNeeded != 0; }

    double variationFactor = kDefaultVariation;
    int32_t digits = kDefaultDigits;
    int32_t iterations = kDefaultIterations;

private:
    friend class UserFitFunction;
    void BuildLabelFormat();
    // The number of parameters the engine fits (the user formula's names ending in
    // "_" are not fitted).
    int32_t EngineParamCount() const;
    // The flags differ from those the engine counted its free parameters by.
    bool MaskDiffersFromEngine() const;
    void NoteEngineMask();

    FitModelPart part{};
    const FitFunctionDesc* desc = nullptr;
    uint8_t maskChanged = 0;
    uint8_t restartNeeded = 0;
    // The flags as the engine last counted them.
    int16_t engineMask[UserFunction::kFitCapacity] = {};
    std::unique_ptr<LevenMarqFit> nonLinearEngine;
    std::unique_ptr<LSqLinearFit> linearEngine;
    // The linear engine's chi-square, taken at the end of its last run.
    double linearChiSquare = -1.0;
    UserFitFunction formula;
};
