// The kernel of each integration method: the entry the driver calls with its call record
// and whether it is built into this program. A new kernel is its kernel file and its row
// in method_kernels.cpp.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/method_table.h"

struct MethodKernel {
  KernelEntry entry;  // null: no kernel
  int built;          // 1: the kernel is part of this program
  // Where the kernel keeps the last point before the one it returned, the point the driver
  // ends a run at when the model rejects the returned one: with the call record of the
  // kernel's last call, moves T and Y back there (1), or leaves them when it keeps none for
  // that point (0). Null: the kernel keeps no such point.
  KernelEntry acceptedPoint;
};

// Indexed by the method code (entry 0 unused).
extern const MethodKernel MethodKernelTable[methodCount + 1];
