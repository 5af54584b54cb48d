// One include, compiled as a source of a layer: the layer tests build it
// against the include roots that layer sees.
#include VELMORA_PROBE_HEADER
