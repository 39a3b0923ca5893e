/*
 * Hands the arguments to decurly_main and exits with its result.
 */
#include "flow/decurly_main.h"

int main(int argc, char** argv) { return decurly::decurly_main(argc, argv); }
