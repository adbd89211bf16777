// Installers of the families' parameter initialisers, one per group of MAC
// types, as tarsk_setup_init_funcs calls them.
#pragma once

#include "tarsk_hw.h"

void tarsk_init_function_pointers_hallobrin(struct tarsk_hw* hw);  // types 2-3
void tarsk_init_function_pointers_dobrane(struct tarsk_hw* hw);    // types 4-8
void tarsk_init_function_pointers_fessaly(struct tarsk_hw* hw);    // types 9-12
void tarsk_init_function_pointers_trelvish(struct tarsk_hw* hw);   // types 13-17
void tarsk_init_function_pointers_wendisar(struct tarsk_hw* hw);   // type 18
void tarsk_init_function_pointers_dornel8lan(struct tarsk_hw* hw); // types 19-25
void tarsk_init_function_pointers_vf(struct tarsk_hw* hw);         // types 33-34
