#include "server/window/VELStatusWindow.h"

int main(int argc, char** argv) { return velora::RunServerWindowProgram(argc, argv); }
