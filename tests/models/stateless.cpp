// The least model: no variables, no crossing functions, an equation chain with nothing to
// evaluate. The block set-up gives it one dummy state with a zero derivative.
#include "model/interface/model_descriptor.h"

namespace {

void chain(ModelCall&) {}

const ModelDescriptor statelessModel = {.chain = chain};

}  // namespace

const ModelDescriptor& thisModel() { return statelessModel; }
