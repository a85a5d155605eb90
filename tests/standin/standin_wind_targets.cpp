// The stand-in host is one program; its parts are compiled in here to be tested on their own.
#include "../../standin/wind_targets.cpp"
