// The emass program entry.
int main() { return 0; }
