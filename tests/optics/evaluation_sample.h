// An optics evaluation with everything its record group holds, for the tests of
// the stored evaluation and of its transfer through files and the clipboard.
#pragma once

#include "optics/evaluation_file.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics_sample.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_ptr.h"
#include "support/plot/diagram_builder.h"
#include "xdf_image_bytes.h"

#include <cstring>
#include <memory>
#include <string>

namespace evaluation_test {

// Walks the entry table from slot 0 to 112 and gives the lowest matching index, so of several
// entries of one type the first wins; -1 means no slot matched. The image must hold the whole
// table, since a search without a match reads all 113 slots.
inline int FindEntry(const std::string& image, uint16_t type) {
    for (int i = 0; i < 113; ++i)
        if (EntryAt(image.data(), i).type == type) return i;
    return -1;
}

// The X values are out of order on purpose of the sort check: each Y and Z belongs to the X at the
// same index, so 1000 goes with 1.3 * scale and 0.1. Only Y is scaled. The description is copied
// without a length check and must fit the field together with its terminator.
inline void MakeRef(OptikRef& ref, double scale, const char* description) {
    ref.X = TestArray({3000.0, 1000.0, 2000.0});
    ref.Y = TestArray({1.5 * scale, 1.3 * scale, 1.4 * scale});
    ref.Z = TestArray({0.3, 0.1, 0.2});
    ref.noZ = 0;
    std::strcpy(ref.description, description);
}

// An evaluation with two layers (layer 0 with two peaks and a volume-fraction
// function, layer 1 with its own reference and its file text), two series and a
// substrate reference, and the window's parts with curve styles and a diagram.
struct Sample {
    OpticsEvaluation eval;
    EvaluationParts parts;
    // Owns the two curves; parts.styles holds plain pointers to them, as parts.diagram does to the
    // diagram below. The Sample must therefore outlive any use of its parts.
    std::unique_ptr<Curve> styles[2];
    DiagramPtr diagram;

    Sample() {
        eval.data.X = TestArray({1000, 2000, 3000, 4000});
        eval.data.Y = TestArray({0.9, 0.8, 0.7, 0.6});
        eval.data.Z = TestArray({0.05, 0.1, 0.15, 0.2});
        eval.data.noZ = 0;
        eval.data.dataType2 = 1;
        eval.kind = 1;
        eval.fixedWavenumber = 16000.0;
        eval.angle = 45.0;
        eval.ambient[1] = 1.33;
        eval.referenceState[0] = 0x3;
        eval.referenceState[1] = 0x4;
        eval.substrateMode = 1;
        // Emptying the list first fixes the indices: with -1 as position the new layers are
        // appended, so a is layer 0 and b is layer 1.
        eval.layers.Clear();
        OpticLayer* a = eval.layers.InsertNew(-1, 1);
        OpticLayer* b = eval.layers.InsertNew(-1, 2);
        eval.layers.SetCurrent(1);
        a->p.thickness = 512.5;
        a->p.peaksOn = 1;
        a->p.subLayers = 7;
        a->p.mixingModel = kMixBruggeman;
        // Both peaks must exist before the next lines reach into Peaks() at 0 and 1.
        a->peaks.Insert(-1, nullptr);
        a->peaks.Insert(-1, nullptr);
        a->peaks.Peaks()[0].position = 1234.0;
        a->peaks.Peaks()[1].kind = 2;
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(a->SetVolumeFraction("Var a=0.5; vf = a*z;"));
        b->p.thickness = 80.0;
        std::strcpy(b->p.name, "Deckschicht");
        MakeRef(b->reference, 1.0, "eigene Referenz");
        b->reference.SetSource("schicht.ord", 3);

        std::strcpy(parts.name, "Probe 17");
        std::strcpy(parts.seriesName[0], "Transmission");
        std::strcpy(parts.seriesName[1], "Reflexion");
        parts.seriesUse = 3;
        parts.settings.substrateSource = 1;
        parts.settings.dataType = 0;
        parts.settings.category = 0;
        parts.settings.unit = 2;
        // Copies exactly eight characters and no terminator, so these bytes are to be compared by
        // length and not as a string.
        std::memcpy(parts.settings.preserved, "ABCDEFGH", 8);
        MakeRef(parts.substrate, 1.0, "Glas");
        parts.substrateFile = NewStr::NewStrCopy("substrat.ord");
        std::strcpy(parts.view.substrateDescription, "Quarzglas");
        std::memcpy(parts.view.preserved, "12345678", 8);
        parts.view.differenceShown = 1;
        parts.view.modellingActive = 1;
        parts.view.language = 1;
        parts.view.plotOptions = 0x1234;
        // Sets the top bit along with bits 0 and 2, so the signed value is negative, -2147483643.
        parts.dialogFlags = int32_t(0x80000005u);
        // Two numbers packed into one: 20 in the high word and 30 in the low word, 1310750 in all.
        parts.dialogOffset = (20 << 16) | 30;
        for (int i = 0; i < 2; ++i) {
            styles[i].reset(Curve::ConstructEmpty(2));
            styles[i]->SetColor(3 + i);
            parts.styles[i] = styles[i].get();
        }
        diagram = MakeDiagram(2);
        SetDiagramOrigin(*diagram, 0.25, 0.125);
        parts.diagram = diagram.get();
    }
};

} // namespace evaluation_test
