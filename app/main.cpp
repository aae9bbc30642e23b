/*
 * Program entry; startVidlark receives the arguments unchanged.
 */
#include "StartUp.h"

int main(int argc, char** argv) { return startVidlark(argc, argv); }
