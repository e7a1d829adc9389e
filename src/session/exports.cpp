// The module's boundary with the host: three C exports. Filled in with the data module.
extern "C" {
__attribute__((visibility("default"))) void DBSync(void*, void*, void*) {}
__attribute__((visibility("default"))) void Ex_F_ImportacaoProduto(void*, bool) {}
__attribute__((visibility("default"))) void LibExit() {}
}
