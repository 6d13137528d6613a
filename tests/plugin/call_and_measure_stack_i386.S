# int32_t CallAndMeasureStack(const void* function, const uint32_t* args, int32_t count,
#                             uint32_t* result)
#
# Calls function with count 32-bit arguments (args[0] first), stores its
# 32-bit result in *result, and returns how far the stack pointer moved
# across the call: 0 when the callee removes its arguments, as the plug-in's
# convention requires; -4 * count when it leaves them to the caller.
    .text
    .globl CallAndMeasureStack
    .type CallAndMeasureStack, @function
CallAndMeasureStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 8(%ebp), %ebx
    movl 12(%ebp), %edi
    movl 16(%ebp), %ecx
    # Keep the callee's stack 16-byte aligned once the arguments are pushed.
    leal (,%ecx,4), %edx
    movl %esp, %eax
    subl %edx, %eax
    andl $-16, %eax
    addl %edx, %eax
    movl %eax, %esp
    movl %esp, %esi
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%edi,%ecx,4)
    decl %ecx
    jmp 1b
2:  call *%ebx
    movl 20(%ebp), %edx
    movl %eax, (%edx)
    movl %esp, %eax
    subl %esi, %eax
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
    .size CallAndMeasureStack, .-CallAndMeasureStack
    .section .note.GNU-stack,"",@progbits
