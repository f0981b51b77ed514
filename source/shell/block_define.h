// The block-definition dispatcher: hands the set-up's requests to the model's blockB
// together with the model's storage from the work-storage slots.
#pragma once

// iopt 1..4; INFO[3], SIG[8], DIM[20]. With iopt 2, INFO(2) is preset to 1 when a host asks
// for step queries. status 0, or 999 for a block number other than 1 (code 1010), or the
// model's IERR.
void blockDefine(int* blockNumber, int* iopt, int* INFO, int* SIG, int* DIM, double* time,
                 double* x0, double* xd0, int* status);
