#include "test/grade.h"

int main(int argc, char **argv) { return grade_main(argc, argv); }
