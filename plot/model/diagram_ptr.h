// Making, owning and deleting a diagram where nothing else of the diagram is
// needed: readers that fill a new diagram from a file, requests that hand one
// to a window, and code that keeps one until a window takes it.
#pragma once

#include <cstdint>
#include <memory>

class Diagram;

// A new diagram of the type with its defaults (Diagram(type)).
Diagram* NewDiagram(int32_t type);
// A new diagram whose settings are zero until a reader fills them (Diagram()).
Diagram* NewDiagramToRead();
// Deletes the diagram where its whole type is known; null is allowed.
void DeleteDiagram(Diagram* diagram);

// Owns a diagram that no window took.
struct DiagramDeleter {
    void operator()(Diagram* diagram) const { DeleteDiagram(diagram); }
};
using DiagramPtr = std::unique_ptr<Diagram, DiagramDeleter>;
inline DiagramPtr MakeDiagram(int32_t type) {
    return DiagramPtr(NewDiagram(type));
}
