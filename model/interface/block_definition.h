// The model's description of itself to the block set-up (blockB with iopt 1 to 4) and its
// dimensions, all taken from the model's descriptor and variable table.
#pragma once

#include "model/interface/model_descriptor.h"

// DUSER[0] := 0, DUSER[1] := 1.0, DUSER[3] := 0 and ModelControl word 5 := 0; DUSER[2]
// is left alone.
void setBlockDefaults(double* DUSER, int* ModelControl);

// iopt 3: declares every entry of the table in table order and stores the start values of
// parameters, states and string parameters. A pending model error comes back in IERR.
void registerVariables(const VariableTable& table, double* x0, double* DP,
                       char** stringParameters, int* IERR);

// iopt 3 of a model: BlockLayout with a derivative view of derivativeValues elements (the
// states; more for an HDAE model whose answer holds its constraint parts after them), the
// DUSER defaults behind the views F, Y, W and Z, and registerVariables.
void defineBlockStorage(const ModelDescriptor& model, int derivativeValues, double* x0,
                        double* DP, double* work, int* blockArea, char** stringParameters,
                        int* IERR);

// iopt 4: hands the start value, minimum, maximum, nominal and kind of every parameter and
// signal (types 1 to 6) to the initial-value data, numbering each type from 1.
void registerInitialValues(const VariableTable& table);

// iopt 2: SIG and DIM of the model.
void answerDimensions(const ModelDescriptor& model, int* SIG, int* DIM);

// The eleven ModelDimensions words of the model.
void modelDimensions(const ModelDescriptor& model, int* words);
