#include "host_app.h"

int main(int argc, char **argv) { return runHost(argc, argv); }
