// The built-in model's nonlinear systems inside the chain: the persistent data of every
// system (static storage, kept across runs: resetModelState does not touch it) and the
// statement run that executes a member's block within its link.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/interface/model_statics.h"
#include "model/interface/nonlinear_system_block.h"

// Data of system s (1 ... 63) at index s - 1.
extern NonlinearSystemData BuiltinNonlinearSystems[nonlinearSystemCapacity];

// Member m's block in the pass of its link: statementsDone when the link goes on,
// passEnded when the block ends it.
int runMemberBlock(const NonlinearMember& m, ChainPass& p);
