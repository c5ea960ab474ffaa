#pragma once

#include <memory>

namespace tarvo {

// The program's composition root: the long-lived services, the tool-form registrations and the
// hand-overs between the subsystems, built once per process. The program builds it in main();
// tests that drive the whole program build it the same way.
class CompositionRoot;
struct CompositionRootDeleter {
  void operator()(CompositionRoot* root) const;
};
using CompositionRootPtr = std::unique_ptr<CompositionRoot, CompositionRootDeleter>;
CompositionRootPtr buildCompositionRoot();

}  // namespace tarvo
