/* Defines one empty function and no GetDecoderInfoArray entry point. */
void NotThePlugin(void) {}
