// The structural constants: the auxiliary variables that the model fixes at translation
// (wall materials and constructions, tilts, component options, water constants, flows
// that are zero by construction). The initialization block that link 1 opens stores each
// once, with its start value, on the start call: links 1 to 20 store 250 each and link 21
// the rest before it opens the bound-parameter block. Nothing else writes them.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/interface/variable_table.h"

constexpr int structuralConstantCount = 5169;
constexpr int structuralStoresPerLink = 250;
constexpr int structuralFirstLink = 1;
constexpr int structuralLastLink = 21;

// One store: the W element and the value (Integer as a whole number, Boolean as 1 or 0).
struct StructuralConstant {
  int element;
  double value;
};

// The structural constants in table order: the auxiliary entries marked constant, taken
// from the variable table once. *count gets their number.
const StructuralConstant* structuralConstants(int* count);

// The statement run of links 1 to 21: the link's share of the stores.
int storeStructuralConstants(ChainPass& p);

// Start-up check: the table marks exactly structuralConstantCount constants. Returns 0, or
// 1 after printing "Variable table: ... structural constants ...".
int checkStructuralConstants();
