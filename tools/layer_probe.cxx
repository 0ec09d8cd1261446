// Linked with one whole layer and only the layers below it: when the layer
// calls anything above, this program does not link.
int main() { return 0; }
