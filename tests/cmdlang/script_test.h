// The fixture of the tests that run statements: fresh command variables for each
// test, the recording host, and the common ways of running statements and reading
// variables back.
#pragma once

#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class DataSetAccess;

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCommandVariables(3); }
    void TearDown() override { ResetCommandVariables(); }

    // The value of a declared (user) variable.
    static CmdValue& Var(const char* name) {
        const CmdSections& s = CmdSymbolTable::Sections();
        const int32_t p = CmdSymbolTable::Find(name, s.uis, s.uie);
        EXPECT_GT(p, 0) << name;
        return CmdSymbolTable::At(p).value;
    }
    // The elements of an array variable, "%g" each, joined with ","; "-" for an
    // array without dimensions.
    static std::string Values(const char* name) {
        const CmdValue& v = Var(name);
        if (!v.IsArray() || !v.array) return "(no array)";
        if (v.array->NumDims() == 0 || !v.array->Descriptors()) return "-";
        Arry copy(kArryDouble);
        copy.CopyConstruct(*v.array, kArryDouble, 0);
        const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
        std::string out;
        for (int32_t i = 0; i < copy.Count(); ++i) {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%g", p[i]);
            if (i) out += ",";
            out += buffer;
        }
        return out;
    }
    // Runs the statements (each must succeed) and returns what they printed.
    std::string Print(const std::vector<const char*>& texts, DataSetAccess* access = nullptr) {
        host.Clear();
        for (const char* text : texts)
            EXPECT_EQ(host.Run(text, access), 0) << text << ": " << host.LastError();
        return host.Printed();
    }
    std::string Print(const char* text, DataSetAccess* access = nullptr) {
        return Print(std::vector<const char*>{text}, access);
    }
    // Runs the statements up to the first that fails; its result code, 0 when none did.
    int32_t Run(const std::vector<const char*>& texts, DataSetAccess* access = nullptr) {
        for (const char* text : texts) {
            if (const int32_t code = host.Run(text, access); code != 0) return code;
        }
        return 0;
    }
    // Runs the statements up to the first that fails; its message, "" when none did.
    std::string Failure(const std::vector<const char*>& texts, DataSetAccess* access = nullptr) {
        host.Clear();
        return Run(texts, access) == 0 ? std::string() : host.LastError();
    }

    RecordingHost host;
};
