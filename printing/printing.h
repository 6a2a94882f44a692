// Printing: the report destination, the viewer, the cancelled banner and the list reports.
#pragma once

#include <cstdint>
#include <string_view>

void GETDEVICE_(uint8_t& TO_SCREEN);
void VIEW_(std::string_view REPORT_FILE);
void SHOWCANCEL_();
void PRTMECLST();
void PRTWEPLST();
