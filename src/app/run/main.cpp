/*
 * Copies the arguments into strings and returns run's result as the exit status.
 */
#include "app/run/run.hpp"

int main(int argc, char** argv) { return tarvoni::app::run(std::vector<std::string>(argv, argv + argc)); }
