// The mech list and the weapons list: grouped listings of whole files in the report frame.
#include "printing/printing.h"

void PRTMECLST() {}
void PRTWEPLST() {}
