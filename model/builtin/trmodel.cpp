// The built-in model. Until its generated sections are in place this is the least model:
// no variables, no crossing functions, an equation chain with nothing to evaluate.
#include "model/interface/model_descriptor.h"

namespace {

void equationChainPart1(ModelCall&) {}

const ModelDescriptor builtinModel = {.chain = equationChainPart1};

}  // namespace

const ModelDescriptor& thisModel() { return builtinModel; }
