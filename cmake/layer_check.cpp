// Link check of one layer: the layer is linked whole with only the layers
// below it, so any call into a layer above fails to link. Never run.
int main() { return 0; }
