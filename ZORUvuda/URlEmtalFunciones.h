// The window's commands for ordering garments and taking sizes in: the order summary (menu
// Registro, Ctrl+R) and the import of sizes from a file (menu Archivo).
#pragma once

class TFrmRlEmtal;

void AgregarFuncionesTallas(TFrmRlEmtal& ventana);
